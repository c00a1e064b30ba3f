// The page tests' and benchmarks' build of the engine: the shipped engine,
// installed the same way, with its functions also reachable from the page
// under their section names. Never shipped.
import { assistedPass, callOpenAI, resolveValueForKey, validateUnfilledFieldsWithData } from '../assisted_pass';
import { collectAllDropdownElements, collectCandidates, fieldRecord } from '../candidates';
import { classifySelectForDOB, detectDateFormat, formatMonthForField } from '../date_fields';
import { formatDateToMatch, parseDate } from '../dates';
import { installAutofillEngine } from '../engine';
import { enrichInputFieldWithContext, extractKeys } from '../field_context';
import { classifyInput, getRoleFromParentElements } from '../field_roles';
import { dispatchInputEvents, fillField, selectOption } from '../field_writer';
import { canonicalKey, dataKeyMatchesFieldName, detectUsernameFormat, isEmailFormat, isSpecificNamePartFieldName, parseFullName } from '../key_matching';
import { getAriaLabelText, getLabelText } from '../labels';
import { discoverAndFillFieldsManually } from '../manual_pass';
import { calculateMatchScore } from '../match_score';
import { normalizeCredentialData } from '../normalize';
import { walkTree } from '../page_tree';
import { isSearchField } from '../search_field';
import type { FieldRecord, FillData } from '../types';
import { hasSize, isClipped, isVisibleDeep, isZeroScale } from '../visibility';

const session = installAutofillEngine(window);

Object.assign(window, {
  vxHasSize: hasSize,
  vxIsClipped: isClipped,
  vxIsZeroScale: isZeroScale,
  vxIsVisibleDeep: isVisibleDeep,
  vxGetLabelText: getLabelText,
  vxGetAriaLabelText: getAriaLabelText,
  vxIsSearchField: isSearchField,
  vxIsEmailFormat: isEmailFormat,
  vxWalkTree: walkTree,
  vxCollectCandidates: collectCandidates,
  vxCollectAllDropdownElements: collectAllDropdownElements,
  vxEnrichInputFieldWithContext: enrichInputFieldWithContext,
  vxExtractKeys: extractKeys,
  vxFieldRecord: fieldRecord,
  vxParseDate: parseDate,
  vxDetectDateFormat: detectDateFormat,
  vxFormatDateToMatch: formatDateToMatch,
  vxFormatMonthForField: formatMonthForField,
  vxClassifySelectForDOB: classifySelectForDOB,
  vxSelectOption: selectOption,
  vxDispatchInputEvents: dispatchInputEvents,
  vxFillField: (field: FieldRecord, value: unknown, key: string) => fillField(session, field, value, key),
  vxClassifyInput: classifyInput,
  vxGetRoleFromParentElements: getRoleFromParentElements,
  vxIsSpecificNamePartFieldName: isSpecificNamePartFieldName,
  vxDataKeyMatchesFieldName: dataKeyMatchesFieldName,
  vxDetectUsernameFormat: detectUsernameFormat,
  vxCalculateMatchScore: calculateMatchScore,
  vxDiscoverAndFillFieldsManually: (data: FillData, reset: Element | boolean | null) => discoverAndFillFieldsManually(session, data, reset),
  vxParseFullName: parseFullName,
  vxValidateUnfilledFieldsWithData: validateUnfilledFieldsWithData,
  vxCallOpenAI: (fields: FieldRecord[], keys: string[], key: string) => callOpenAI(session, fields, keys, key),
  vxCanonicalKey: canonicalKey,
  vxResolveValueForKey: resolveValueForKey,
  vxAssistedPass: (fields: FieldRecord[], data: FillData, key: string, keys: string[], map: FillData) => assistedPass(session, fields, data, key, keys, map),
  vxNormalizeCredentialData: normalizeCredentialData,
});

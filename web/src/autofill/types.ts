// Shapes shared by the engine's modules.

// One candidate field as the matchers see it.
export interface FieldRecord {
  outerHTMLInput: string | null;
  outerHTMLLabel: string | null;
  outerHTMLAria: string | null;
  outerHTMLPlaceholder: string | null;
  input: Element;
}

// The flat map of data keys to their texts.
export type FillData = Record<string, string>;

export interface ManualResult {
  filled: string[];
  unfilledKeys: string[];
}

export type FormField = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

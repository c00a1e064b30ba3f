// One field line of the utility screens: the pen that arms the value for
// Ctrl+click typing, the label and the value.
import { PencilIcon } from '../shared/icons';

export function PenRow({ label, shown, onPen, extra }: { label: string; shown: string; onPen: () => void; extra?: React.ReactNode }) {
  return (
    <div className="flex items-center gap-2 py-1 text-sm" data-field={label}>
      <button type="button" title={`Click to fill ${label}`} onClick={onPen} className="rounded p-1 text-primary hover:bg-blue-50">
        <PencilIcon />
      </button>
      <span className="w-24 shrink-0 font-medium text-gray-700">{label}</span>
      <span className="min-w-0 flex-1 truncate text-gray-900" data-testid="field-value">
        {shown}
      </span>
      {extra}
    </div>
  );
}

export const PEN_HINT = 'Click the pen icon, then hold Ctrl + left-click on the target field, release mouse then release Ctrl to autofill';
export const PEN_HINT_FILL = 'Click the pen icon, then hold Ctrl + left-click on the target field, release mouse then release Ctrl to fill';

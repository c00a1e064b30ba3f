import { CheckIcon } from '../../shared/icons';

const STEPS = ['Phone', 'Verify', 'Security'];

export function StepIndicator({ current }: { current: 1 | 2 | 3 }) {
  return (
    <ol className="mb-8 flex items-center gap-4 text-sm">
      {STEPS.map((name, i) => {
        const n = i + 1;
        const done = n < current;
        return (
          <li key={name} className={`flex items-center gap-2 ${n <= current ? 'text-primary' : 'text-body'}`}>
            <span className={`flex h-6 w-6 items-center justify-center rounded-full border text-xs ${done ? 'bg-primary text-white' : ''}`}>
              {done ? <CheckIcon size={12} /> : n}
            </span>
            {name}
          </li>
        );
      })}
    </ol>
  );
}

import { messagestripstore } from './stores';
import './messageStrip.css';

export function MessageStrip() {
  const { show, message, backgroundColor, textColor, closable, hideStrip } = messagestripstore();
  if (!show) return null;
  return (
    <div id="vormilex-messagestrip" className={`flex w-full items-center justify-between px-4 py-1 ${backgroundColor} ${textColor}`}>
      <span className="text-sm font-medium">{message}</span>
      {closable && (
        <button type="button" aria-label="Close message" onClick={hideStrip} className="ml-4">
          ×
        </button>
      )}
    </div>
  );
}

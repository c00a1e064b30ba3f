import type { StrengthLabel } from './generator';

// A strength label's own colour is too pale to read as text on white; its
// text is drawn in a darker shade of the same hue (fills keep the label's colour).
const TEXT: Record<StrengthLabel['text'], string> = { HIGH: '#3f7a0a', MEDIUM: '#8a6a00', LOW: '#b3262f' };

export function strengthTextColour(label: StrengthLabel): string {
  return TEXT[label.text];
}

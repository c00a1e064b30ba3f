// The message strip's state as a plain store, so that a page without React
// can set it; React components read it through `messagestripstore`.
import { createStore } from 'zustand/vanilla';

export interface MessageStripState {
  show: boolean;
  message: string;
  backgroundColor: string;
  textColor: string;
  closable: boolean;
}
export interface StripOptions {
  show: boolean;
  message: string;
  backgroundColor?: string;
  textColor?: string;
  closable?: boolean;
}
export const messageStripStoreApi = createStore<MessageStripState & { setStrip(o: StripOptions): void; hideStrip(): void }>()(
  (set) => ({
    show: false,
    message: '',
    backgroundColor: 'bg-yellow-400',
    textColor: 'text-black',
    closable: true,
    setStrip: ({ show, message, backgroundColor = 'bg-yellow-400', textColor = 'text-black', closable = true }) =>
      set({ show, message, backgroundColor, textColor, closable }),
    hideStrip: () => set({ show: false, message: '', backgroundColor: 'bg-yellow-400', textColor: 'text-black' }),
  }),
);

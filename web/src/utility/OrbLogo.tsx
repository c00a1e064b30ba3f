// The program's mark for React pages, drawn at the given size.
import { ORB_LOGO_PATH } from './menuIcons';

export const OrbLogo = ({ size }: { size: number }) => (
  <svg width={size} height={size} viewBox="0 0 52 52" aria-label="Vormilex" role="img">
    <path d={ORB_LOGO_PATH} fill="#fff" />
  </svg>
);

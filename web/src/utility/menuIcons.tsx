// The utility menu's icons, our own line drawings: grey normally, white on
// the selected entry.
import type { ReactNode } from 'react';

export const GREY = '#6E737C';
export const WHITE = '#FFFFFF';

function Icon({ colour, children }: { colour: string; children: ReactNode }) {
  return (
    <svg width="32" height="32" viewBox="0 0 24 24" fill="none" stroke={colour} strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const PlusCircleIcon = ({ colour }: { colour: string }) => (
  <Icon colour={colour}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 8v8M8 12h8" />
  </Icon>
);
export const ClipboardIcon = ({ colour }: { colour: string }) => (
  <Icon colour={colour}>
    <rect x="5" y="4" width="14" height="17" rx="2" />
    <path d="M9 4h6v3H9zM8.5 11h7M8.5 14h7M8.5 17h4" />
  </Icon>
);
export const IdCardIcon = ({ colour }: { colour: string }) => (
  <Icon colour={colour}>
    <rect x="3" y="5" width="18" height="14" rx="2" />
    <circle cx="8.5" cy="11" r="2" />
    <path d="M5.5 16c.6-1.6 1.7-2.3 3-2.3s2.4.7 3 2.3M14 10h4M14 13h4" />
  </Icon>
);
export const FingerprintMenuIcon = ({ colour }: { colour: string }) => (
  <Icon colour={colour}>
    <path d="M12 11v3a8 8 0 0 1-1.5 4.5" />
    <path d="M8 10a4 4 0 0 1 8 0v2a12 12 0 0 1-.8 4.4" />
    <path d="M5 9a7 7 0 0 1 14 0v3M6.5 17.5A11 11 0 0 0 8 12" />
  </Icon>
);

// The program's mark, drawn at the orb's size.
export const OrbLogo = ({ size }: { size: number }) => (
  <svg width={size} height={size} viewBox="0 0 52 52" aria-label="Vormilex" role="img">
    <path d="M15 14l9.5 24h3L37 14h-5l-6 16-6-16z" fill="#fff" />
  </svg>
);

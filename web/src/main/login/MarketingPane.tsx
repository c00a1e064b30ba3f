import type { ReactNode } from 'react';
import avatar from '../assets/avatar.svg';
import logo from '../assets/vormilex_logo_white.svg';

export function MarketingPane({ heading, children }: { heading?: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex w-1/2 flex-col justify-between bg-gradient-to-br from-night to-primary p-10 text-white">
      <img id="vormilexlogo" src={logo} alt="Vormilex" className="h-8 w-auto self-start" tabIndex={-1} />
      <div>
        {heading ?? (
          <>
            <h1 className="mb-4 text-4xl font-bold leading-tight">
              Military-grade security
              <br />
              for your digital life.
            </h1>
            <p className="mb-6 max-w-md text-white/80">
              Join thousands of users protecting their most valuable digital assets with military-grade encryption.
            </p>
          </>
        )}
        {children ?? (
          <div className="flex items-center gap-3">
            <div className="flex -space-x-2">
              {[0, 1, 2].map((i) => (
                <img key={i} src={avatar} alt="" className="h-8 w-8 rounded-full border-2 border-white" />
              ))}
            </div>
            <span className="text-sm">
              Trusted by <b>thousands</b> of users
            </span>
          </div>
        )}
      </div>
      <footer className="text-xs text-white/60">© Kastorvin. All rights reserved.</footer>
    </section>
  );
}

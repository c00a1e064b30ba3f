import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { log } from '../../shared/logger';
import { appstore, userstore } from '../../shared/stores';
import { LoginWithMobile } from './LoginWithMobile';
import { MarketingPane } from './MarketingPane';
import { MasterKeyLogin } from './MasterKeyLogin';
import { MasterKeySetup } from './MasterKeySetup';
import { Phone } from './Phone';
import { chooseStep, type LoginStep } from './stepRule';

export function LoginPage() {
  const navigate = useNavigate();
  const isAuth = appstore((s) => s.isAuth);
  const isnewuser = appstore((s) => s.isnewuser);
  const isotpverified = appstore((s) => s.isotpverified);
  const pass = userstore((s) => s.pass);
  const [step, setStep] = useState<LoginStep>('Phone');
  const stepRef = useRef<LoginStep>('Phone');

  const changeComponent = (to: LoginStep) => {
    log({ message: 'login(v2) changeComponent called', object: { componentName: to, from: stepRef.current } });
    stepRef.current = to;
    setStep(to);
  };

  useEffect(() => {
    log({ message: 'login(v2) loaded' });
    const choice = chooseStep({ pass, isAuth, isotpverified, isnewuser });
    if ('route' in choice) navigate(choice.route, { replace: true });
    else if (choice.step !== stepRef.current) changeComponent(choice.step);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isAuth, isnewuser, isotpverified, pass]);

  let body;
  switch (step) {
    case 'Phone':
      body = <Phone onNext={() => changeComponent('LoginWithMobile')} />;
      break;
    case 'LoginWithMobile':
      body = <LoginWithMobile onBack={() => changeComponent('Phone')} />;
      break;
    case 'MasterKeyLogin':
      body = <MasterKeyLogin />;
      break;
    case 'MasterKeySetup':
      body = <MasterKeySetup />;
      break;
    default:
      body = <h2>Error in application</h2>;
  }
  return (
    <div className="flex h-full" data-testid="login-page" data-step={step}>
      <MarketingPane />
      <section className="flex w-1/2 items-center justify-center overflow-y-auto p-10">
        <div className="w-full max-w-md">{body}</div>
      </section>
    </div>
  );
}

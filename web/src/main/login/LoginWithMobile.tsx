import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { ArrowLeftIcon } from '../../shared/icons';
import { log } from '../../shared/logger';
import { appstore, showSnackbar, userstore } from '../../shared/stores';
import { checkPhoneAuth, initPhoneAuth } from './apiCalls';
import { POLL_MS, progressPercent, remainingText, REQUEST_SECONDS } from './stepRule';
import { StepIndicator } from './StepIndicator';

export function LoginWithMobile({ onBack }: { onBack: () => void }) {
  const navigate = useNavigate();
  const phone = userstore((s) => s.phone);
  const [request, setRequest] = useState<{ requestid: string; time: string } | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [message, setMessage] = useState('');
  const mounted = useRef(true);
  const done = useRef(false);
  const messageRef = useRef('');
  const elapsedRef = useRef(0);
  const tick = useRef<ReturnType<typeof setInterval> | null>(null);
  const poll = useRef<ReturnType<typeof setTimeout> | null>(null);

  const showMessage = (m: string) => {
    messageRef.current = m;
    setMessage(m);
  };
  const stopTimers = () => {
    if (tick.current) clearInterval(tick.current);
    if (poll.current) clearTimeout(poll.current);
    tick.current = null;
    poll.current = null;
  };
  const goBack = useCallback(
    (reason: string) => {
      log({ message: 'loginWithMobile(v2) goBackToPhone', object: { reason } });
      stopTimers();
      userstore.getState().setPhone(null);
      onBack();
    },
    [onBack],
  );

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopTimers();
    };
  }, []);

  // 1. Ask for an approval.
  useEffect(() => {
    if (!phone) return;
    let live = true;
    log({ message: 'loginWithMobile(v2) initPhoneAuth called' });
    initPhoneAuth()
      .then((r) => {
        if (!live) return;
        userstore.getState().setSalt(r.salt);
        if (!r.request) {
          showMessage(r.newuser ? 'Please complete the registration process on the mobile app' : 'Something went wrong');
          return;
        }
        if (r.requestid) setRequest({ requestid: r.requestid, time: new Date().toISOString() });
        else showMessage('Something went wrong');
      })
      .catch((e) => {
        log({ message: 'loginWithMobile(v2) initPhoneAuth error', level: 'error', object: { message: e instanceof Error ? e.message : 'Failed to initialize phone authentication' } });
        showMessage('Something went wrong');
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // 2. Count the seconds; 3. poll at once, then every 2 s.
  useEffect(() => {
    if (!request || messageRef.current || done.current) return;
    tick.current = setInterval(() => {
      elapsedRef.current += 1;
      setElapsed(elapsedRef.current);
      if (elapsedRef.current >= REQUEST_SECONDS && !done.current && !messageRef.current) {
        showMessage('Request expired');
        goBack('expired');
      }
    }, 1000);

    const check = async () => {
      if (!mounted.current || done.current || messageRef.current) return;
      if (elapsedRef.current >= REQUEST_SECONDS) {
        log({ message: 'loginWithMobile(v2) check: Timer expired', level: 'warning' });
        showMessage('Request expired');
        goBack('expired');
        return;
      }
      try {
        const r = await checkPhoneAuth(request.requestid);
        if (!mounted.current || done.current || messageRef.current) return;
        log({ message: 'loginWithMobile(v2) checkPhoneAuth data', object: { resultreceived: r.resultreceived, success: r.success } });
        if (r.resultreceived && !r.success) {
          done.current = true;
          showMessage('Something went wrong');
          showSnackbar('Login failed', 'error');
          goBack('failed');
        } else if (r.resultreceived && r.success && r.pass && r.token) {
          log({ message: 'loginWithMobile(v2) success' });
          done.current = true;
          stopTimers();
          const u = userstore.getState();
          u.setPass(r.pass);
          u.setToken(r.token);
          const a = appstore.getState();
          a.setIsotpverified(true);
          a.setIsAuth(true);
          showSnackbar('Login Successfull', 'success');
          navigate('/dashboard');
        } else {
          log({ message: 'loginWithMobile(v2) no result yet, polling' });
          poll.current = setTimeout(check, POLL_MS);
        }
      } catch (e) {
        log({ message: 'loginWithMobile(v2) check: Error in checkPhoneAuth', level: 'error', object: e });
        showMessage('Something went wrong');
        showSnackbar('Failed to check authentication status', 'error');
        goBack('error');
      }
    };
    void check();
    return stopTimers;
  }, [request, goBack, navigate]);

  return (
    <div>
      <StepIndicator current={2} />
      <button type="button" className="mb-4 flex items-center gap-1 text-sm text-primary" onClick={() => goBack('back')}>
        <ArrowLeftIcon /> Back
      </button>
      <h2 className="mb-2 text-2xl font-semibold text-night">Verify on your mobile</h2>
      <p className="mb-6 text-sm">
        Approve the authentication request in your Vormilex mobile app for <span data-testid="approval-number">+{phone}</span>.
      </p>
      <div className="mb-2 text-sm" data-testid="expires-in">Request expires in {remainingText(elapsed)}</div>
      <div className="mb-4 h-2 w-full rounded bg-gray-200">
        <div className="h-2 rounded bg-primary" style={{ width: `${progressPercent(elapsed)}%` }} data-testid="expiry-progress" />
      </div>
      <div className="text-sm">Waiting for approval…</div>
      {message && <div className="mt-4 text-sm text-red-600" data-testid="login-message">{message}</div>}
    </div>
  );
}

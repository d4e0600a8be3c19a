import { useEffect } from 'react';
import { storeActivity, useToastTimer } from './activity';
import { startUp } from './connect';
import { installContextMenuBlocker } from './contextMenu';
import { PageFrame } from './frame/PageFrame';
import { installFileDropGuard } from './frame/fileDropGuard';
import { inShell, invokeHost } from './host';
import { isAndroidAgent } from './platform';
import { submitSignIn } from './signIn';
import { SignIn } from './SignIn';
import { appStore, patchSlice, useAppState } from './store';

const clearToast = (): void => patchSlice('notice', { toast: '' });

/** The page's root: its page-wide effects, then the sign-in screen or the frame. */
export function App() {
  const signedIn = useAppState((state) => state.account.bootstrap !== null);
  const userId = useAppState((state) => state.account.bootstrap?.user.id);
  const activity = useAppState((state) => state.activity.entries);
  const toast = useAppState((state) => state.notice.toast);
  const signIn = useAppState((state) => state.signIn);

  // The document-wide context-menu blocker.
  useEffect(() => installContextMenuBlocker(), []);
  // No file dropped outside the main area may replace the page, signed in or not.
  useEffect(() => installFileDropGuard(), []);

  // The activity list is stored per account while a record is loaded.
  useEffect(() => {
    if (userId !== undefined) storeActivity(userId, activity);
  }, [activity, userId]);

  // A shown toast clears itself; a new text gets its full time.
  useToastTimer(toast, clearToast);

  // Start-up; closing the page closes the session.
  useEffect(() => {
    void startUp();
    return () => {
      appStore.getState().link.session?.close();
      if (inShell && isAndroidAgent()) void invokeHost('android_voice', { active: false }).catch(() => undefined);
    };
  }, []);

  // The host names its platform.
  useEffect(() => {
    if (!inShell) return;
    invokeHost('platform_info').then(
      (answer) => patchSlice('host', { platform: typeof answer === 'string' ? answer : String(answer) }),
      () => patchSlice('host', { platform: isAndroidAgent() ? 'android' : 'web' }),
    );
  }, []);

  if (!signedIn) {
    return (
      <SignIn
        loginName={signIn.loginName}
        setLoginName={(loginName) => patchSlice('signIn', { loginName })}
        loginPassword={signIn.loginPassword}
        setLoginPassword={(loginPassword) => patchSlice('signIn', { loginPassword })}
        registerMode={signIn.registerMode}
        setRegisterMode={(update) => patchSlice('signIn', (slice) => ({ registerMode: update(slice.registerMode) }))}
        operationBusy={signIn.operationBusy}
        notice={signIn.notice}
        submitLogin={(event) => {
          event.preventDefault();
          void submitSignIn();
        }}
        toast={toast}
        setToast={(text) => patchSlice('notice', { toast: text })}
      />
    );
  }

  return <PageFrame />;
}

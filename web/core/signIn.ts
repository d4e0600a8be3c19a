// Signing in or registering with the form's name and password.
import { notify } from './activity';
import { apiRequest, defaultServerEndpoint, errorText } from './api';
import { connectSession } from './connect';
import { appStore, patchSlice } from './store';

export async function submitSignIn(): Promise<void> {
  const { loginName, loginPassword, registerMode } = appStore.getState().signIn;
  patchSlice('signIn', { operationBusy: true, notice: '' });
  try {
    const path = registerMode ? '/api/auth/register' : '/api/auth/login';
    let token: string;
    try {
      const answer = await apiRequest<{ token?: unknown }>(defaultServerEndpoint, path, null, {
        username: loginName, password: loginPassword,
      });
      token = typeof answer.token === 'string' ? answer.token : '';
    } catch (failure) {
      notify(errorText(failure));
      return;
    }
    patchSlice('account', { sessionToken: token });
    patchSlice('signIn', { loginPassword: '' });
    await connectSession(defaultServerEndpoint, token, { username: loginName });
  } finally {
    patchSlice('signIn', { operationBusy: false });
  }
}

import type { FormEvent } from 'react';

export interface SignInProps {
  loginName: string;
  setLoginName(value: string): void;
  loginPassword: string;
  setLoginPassword(value: string): void;
  registerMode: boolean;
  setRegisterMode(update: (previous: boolean) => boolean): void;
  operationBusy: boolean;
  /** Why a sign-in is asked for; empty for none. */
  notice: string;
  submitLogin(event: FormEvent<HTMLFormElement>): void;
  toast: string;
  setToast(value: string): void;
}

/** The sign-in and registration screen, shown while no workspace record is loaded. */
export function SignIn(props: SignInProps) {
  const { registerMode, operationBusy } = props;
  let submitText = 'Войти';
  if (operationBusy) submitText = 'Подключаемся…';
  else if (registerMode) submitText = 'Создать аккаунт';
  return (
    <div className="login-background">
      <form className="login-card" onSubmit={props.submitLogin}>
        <div className="logo-big">
          <img src="/vanel.svg" alt="" />
        </div>
        <h1>Quorvane</h1>
        <div className="test-label">TEST BUILD · {__QUORVANE_VERSION__}</div>
        <p>Голос, общение и друзья — в одном месте.</p>
        {props.notice !== '' && <p className="login-notice" role="alert">{props.notice}</p>}
        <label>
          Имя пользователя
          <input
            type="text"
            value={props.loginName}
            onChange={(event) => props.setLoginName(event.target.value)}
            required
            minLength={3}
            maxLength={24}
            autoComplete="username"
          />
        </label>
        <label>
          Пароль
          <input
            type="password"
            value={props.loginPassword}
            onChange={(event) => props.setLoginPassword(event.target.value)}
            required
            minLength={10}
            autoComplete={registerMode ? 'new-password' : 'current-password'}
          />
        </label>
        <button type="submit" className="primary wide" disabled={operationBusy}>{submitText}</button>
        <button type="button" className="text-button" onClick={() => props.setRegisterMode((mode) => !mode)}>
          {registerMode ? 'Уже есть аккаунт? Войти' : 'Нет аккаунта? Зарегистрироваться'}
        </button>
        <small>Войдите в аккаунт или зарегистрируйтесь, чтобы начать общение.</small>
      </form>
      {props.toast !== '' && (
        <div className="toast" onClick={() => props.setToast('')}>{props.toast}</div>
      )}
    </div>
  );
}

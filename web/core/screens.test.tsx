import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { productVersion } from '../../tools/version.mjs';
import { ActivityDialog } from './ActivityDialog';
import { SignIn, type SignInProps } from './SignIn';

afterEach(cleanup);

function signIn(overrides: Partial<SignInProps> = {}) {
  const props: SignInProps = {
    loginName: '', setLoginName: vi.fn(), loginPassword: '', setLoginPassword: vi.fn(),
    registerMode: false, setRegisterMode: vi.fn(), operationBusy: false, notice: '', submitLogin: vi.fn(),
    toast: '', setToast: vi.fn(), ...overrides,
  };
  render(<SignIn {...props} />);
  return props;
}

describe('the sign-in screen', () => {
  it.each([
    ['sign-in', false, false, 'Войти', 'current-password', 'Нет аккаунта? Зарегистрироваться'],
    ['registration', true, false, 'Создать аккаунт', 'new-password', 'Уже есть аккаунт? Войти'],
    ['a connect under way', false, true, 'Подключаемся…', 'current-password', 'Нет аккаунта? Зарегистрироваться'],
  ])('%s', (_name, registerMode, operationBusy, submit, autocomplete, flip) => {
    signIn({ registerMode, operationBusy });
    const button = screen.getByRole('button', { name: submit }) as HTMLButtonElement;
    expect(button.type).toBe('submit');
    expect(button.disabled).toBe(operationBusy);
    expect(button.className).toBe('primary wide');
    expect(screen.getByLabelText('Пароль').getAttribute('autocomplete')).toBe(autocomplete);
    expect(screen.getByRole('button', { name: flip }).className).toBe('text-button');
  });

  it('carries the fields, limits and texts of the form', () => {
    signIn();
    const name = screen.getByLabelText('Имя пользователя') as HTMLInputElement;
    const password = screen.getByLabelText('Пароль') as HTMLInputElement;
    expect([name.required, name.minLength, name.maxLength, name.autocomplete]).toEqual([true, 3, 24, 'username']);
    expect([password.required, password.minLength, password.type]).toEqual([true, 10, 'password']);
    expect(document.querySelector('.login-background > form.login-card')).not.toBeNull();
    expect(document.querySelector('.logo-big img')!.getAttribute('src')).toBe('/vanel.svg');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Quorvane');
    expect(document.querySelector('.test-label')!.textContent).toBe(`TEST BUILD · ${productVersion()}`);
    screen.getByText('Голос, общение и друзья — в одном месте.');
    screen.getByText('Войдите в аккаунт или зарегистрируйтесь, чтобы начать общение.');
  });

  it('typed values go to the state unchanged, and the flip button does not submit', () => {
    const props = signIn();
    fireEvent.change(screen.getByLabelText('Имя пользователя'), { target: { value: ' ann ' } });
    expect(props.setLoginName).toHaveBeenCalledWith(' ann ');
    fireEvent.click(screen.getByRole('button', { name: 'Нет аккаунта? Зарегистрироваться' }));
    expect(props.setRegisterMode).toHaveBeenCalled();
    expect(props.submitLogin).not.toHaveBeenCalled();
  });

  it('a notice says why the card asks for a sign-in; without one there is none', () => {
    signIn({ notice: 'Аккаунт открыт на другом устройстве. Войдите снова.' });
    expect(screen.getByRole('alert').textContent).toBe('Аккаунт открыт на другом устройстве. Войдите снова.');
    cleanup();
    signIn();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a click on the toast clears it', () => {
    const props = signIn({ toast: 'Не удалось подключиться: HTTP 502' });
    fireEvent.click(document.querySelector('.toast')!);
    expect(props.setToast).toHaveBeenCalledWith('');
  });
});

describe('the activity dialog', () => {
  const caller = { id: 'u2', username: 'bob' };

  it('an empty list reads "Пока нет событий"', () => {
    render(<ActivityDialog activity={[]} close={vi.fn()} clear={vi.fn()} openDirect={vi.fn()} />);
    screen.getByText('Пока нет событий');
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe('События');
  });

  it('only an incoming-call entry offers the conversation, which also closes the dialog', () => {
    const close = vi.fn();
    const openDirect = vi.fn();
    render(<ActivityDialog
      activity={[{ id: '1', text: 'Вызов от bob', from: caller }, { id: '2', text: 'Привет' }]}
      close={close} clear={vi.fn()} openDirect={openDirect}
    />);
    const rows = document.querySelectorAll('.modal-mask > .modal .activity-item');
    expect(Array.from(rows, (row) => row.querySelectorAll('button').length)).toEqual([1, 0]);
    fireEvent.click(screen.getByRole('button', { name: 'Открыть диалог' }));
    expect(openDirect).toHaveBeenCalledWith(caller);
    expect(close).toHaveBeenCalled();
  });

  it('the mask does not close it; "Очистить" and "Закрыть" do their part', () => {
    const close = vi.fn();
    const clear = vi.fn();
    render(<ActivityDialog activity={[{ id: '1', text: 'x' }]} close={close} clear={clear} openDirect={vi.fn()} />);
    fireEvent.click(document.querySelector('.modal-mask')!);
    expect(close).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Очистить' }));
    expect(clear).toHaveBeenCalled();
    expect(close).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(close).toHaveBeenCalled();
  });
});

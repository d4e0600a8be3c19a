import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Avatar } from './Avatar';
import { DeviceBadge } from './DeviceBadge';
import { PresenceLabel } from './PresenceLabel';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('person components', () => {
  it('a picture that failed is not asked for again until the version changes', () => {
    const user = { id: 'u1', username: 'bob', avatar_version: '0123456789abcdef' };
    const { container, rerender } = render(<Avatar user={user} />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('http://127.0.0.1:8080/avatars/u1/0123456789abcdef.png');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('B');
    rerender(<Avatar user={{ ...user }} />);
    expect(container.querySelector('img')).toBeNull();
    rerender(<Avatar user={{ ...user, avatar_version: 'fedcba9876543210' }} />);
    expect(container.querySelector('img')!.getAttribute('src')).toContain('/fedcba9876543210.png');
  });

  it.each([
    ['15 characters', '0123456789abcde', 'Q'],
    ['17 characters', '0123456789abcdef0', 'Q'],
    ['capitals', '0123456789ABCDEF', 'Q'],
  ])('a version of %s shows the initial and asks for no picture', (_name, version, initial) => {
    const { container } = render(<Avatar user={{ id: 'u', username: 'qa', avatar_version: version }} className="avatar purple" />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.avatar.purple')!.textContent).toBe(initial);
  });

  it.each([['', ''], ['👩‍🚀 astro', '👩‍🚀']])('the name %j shows %j', (username, shown) => {
    const { container } = render(<Avatar user={{ id: 'u', username }} />);
    expect(container.querySelector('.avatar')!.textContent).toBe(shown);
  });

  it('the presence label ages every minute with nothing else changing', () => {
    vi.useFakeTimers();
    // The clock starts 30 s after the last sighting so that the first minute is crossed at 30 s.
    vi.setSystemTime(Date.parse('2026-03-05T12:00:30Z'));
    const { container } = render(<PresenceLabel contact={{ last_seen: '2026-03-05T12:00:00Z' }} />);
    const label = container.querySelector('span')!;
    expect(label.className).toBe('presence-label presence-offline');
    expect(label.querySelector('i')).not.toBeNull();
    expect(label.textContent).toBe('Был(а) только что');
    act(() => { vi.advanceTimersByTime(60_000); });
    expect(label.textContent).toBe('Был(а) 1 мин. назад');
  });

  it.each([
    [{ device: 'android' }, 'Android'],
    [{ device: 'unknown' }, null],
    [{ device: undefined }, null],
  ])('device badge %j', (props, label) => {
    const { container } = render(<DeviceBadge {...props} />);
    const badge = container.querySelector('.device-badge');
    expect(badge?.getAttribute('title') ?? null).toBe(label);
    expect(badge?.getAttribute('aria-label') ?? null).toBe(label);
  });

  it('the own device badge names this client from its user agent', () => {
    const { container } = render(<DeviceBadge device="android" self />);
    expect(container.querySelector('.device-badge')!.getAttribute('title')).toBe('ПК · Linux');
  });
});

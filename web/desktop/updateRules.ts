// The rules of updating: schedules (the stored one and the last check's time, which this module
// alone reads and writes), version order, the manifest's and the package's tests.
import { defaultServerEndpoint } from '../core/api';

export const SCHEDULE_KEY = 'quorvane.update.schedule';
export const LAST_CHECK_KEY = 'quorvane.update.last';
export const PACKAGE_LIMIT = 209_715_200;

/** The client's own version: the project version the host compiles in and compares releases against. */
export const appVersion: string = __QUORVANE_VERSION__;

export const releaseBase = `${defaultServerEndpoint}/releases/`;

export const SCHEDULES = ['hourly', 'daily', 'weekly', 'startup'] as const;
export type Schedule = (typeof SCHEDULES)[number];

const PERIOD: Record<Exclude<Schedule, 'startup'>, number> = {
  hourly: 3_600_000,
  daily: 86_400_000,
  weekly: 604_800_000,
};

export function loadUpdateSchedule(): Schedule {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(SCHEDULE_KEY);
  } catch {
    // Unreadable storage reads as the default.
  }
  return (SCHEDULES as readonly string[]).includes(stored ?? '') ? (stored as Schedule) : 'hourly';
}

/** Keeps the user's schedule; raises when storage refuses it. */
export function storeUpdateSchedule(schedule: Schedule): void {
  localStorage.setItem(SCHEDULE_KEY, schedule);
}

/** When the last check ended, in epoch milliseconds; 0 when none did. */
export function lastCheck(): number {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(LAST_CHECK_KEY);
  } catch {
    // Unreadable storage counts as no check yet.
  }
  // A missing or empty value is due at once; a text that is no number never is (NaN compares false).
  return stored === null || stored === '' ? 0 : Number(stored);
}

/** Notes that a check ended now. */
export function storeLastCheck(): void {
  try {
    localStorage.setItem(LAST_CHECK_KEY, String(Date.now()));
  } catch {
    // The next due test then runs as if no check had ended.
  }
}

export function isUpdateDue(schedule: Schedule, lastCheck: number, now: number): boolean {
  if (schedule === 'startup') return false;
  return now - lastCheck >= PERIOD[schedule];
}

const VERSION = /^\d+\.\d+\.\d+$/;

export function isNewerVersion(version: string, current: string = appVersion): boolean {
  const mine = current.split('.').map(Number);
  const theirs = version.split('.').map(Number);
  for (let i = 0; i < 3; i += 1) {
    const a = theirs[i] ?? 0;
    const b = mine[i] ?? 0;
    if (a !== b) return a > b;
  }
  return false;
}

export async function sha256Hex(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export interface ReleaseManifest {
  url: string;
  version: string;
  sha256: string;
}

export const BAD_MANIFEST = 'Неверный манифест обновления';
export const BAD_PACKAGE_NAME = 'Неверное имя пакета';

export function packageSuffix(platform: string): string {
  return platform === 'android' ? '.apk' : '.deb';
}

export function manifestAddress(platform: string): string {
  return releaseBase + (platform === 'android' ? 'android-aarch64.json' : 'linux-x86_64.json');
}

/** The manifest's three fields, or a failure; a `url` that is no URL throws the platform's own error. */
export function validateManifest(body: unknown, platform: string): ReleaseManifest {
  const record = (body ?? {}) as Record<string, unknown>;
  const url = new URL(String(record.url));
  const { version, sha256 } = record;
  const ok = url.origin === new URL(releaseBase).origin
    && url.pathname.startsWith('/releases/Quorvane-')
    && url.pathname.endsWith(packageSuffix(platform))
    && typeof version === 'string' && VERSION.test(version)
    && typeof sha256 === 'string' && /^[0-9a-fA-F]{64}$/.test(sha256);
  if (!ok) throw new Error(BAD_MANIFEST);
  return { url: url.href, version: version as string, sha256: sha256 as string };
}

/** The package's place under the cache folder: "updates/" and its file name from the URL. */
export function packageRelativePath(url: string): string {
  const name = new URL(url).pathname.split('/').pop() ?? '';
  if (!/^Quorvane-[A-Za-z0-9_.-]+\.(apk|deb)$/.test(name)) throw new Error(BAD_PACKAGE_NAME);
  return `updates/${name}`;
}

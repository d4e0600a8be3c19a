import { afterEach, describe, expect, it } from 'vitest';
import {
  BAD_MANIFEST, BAD_PACKAGE_NAME, SCHEDULE_KEY, isNewerVersion, isUpdateDue, loadUpdateSchedule, packageRelativePath,
  releaseBase, sha256Hex, validateManifest,
} from './updateRules';

const HOUR = 3_600_000;
const DAY = 86_400_000;
const DIGEST = 'a'.repeat(64);
const origin = new URL(releaseBase).origin;

afterEach(() => localStorage.clear());

describe('schedule', () => {
  it.each([
    ['hourly', HOUR - 1, false],
    ['hourly', HOUR, true],
    ['daily', DAY - 1, false],
    ['daily', DAY, true],
    ['weekly', 7 * DAY - 1, false],
    ['weekly', 7 * DAY, true],
    ['startup', 100 * DAY, false],
  ] as const)('%s after %i ms is due: %s', (schedule, elapsed, due) => {
    expect(isUpdateDue(schedule, 1_000, 1_000 + elapsed)).toBe(due);
  });

  it.each([
    [null, 'hourly'],
    ['daily', 'daily'],
    ['weekly', 'weekly'],
    ['startup', 'startup'],
    ['monthly', 'hourly'],
    ['Daily', 'hourly'],
  ])('stored %s reads as %s', (stored, schedule) => {
    if (stored !== null) localStorage.setItem(SCHEDULE_KEY, stored);
    expect(loadUpdateSchedule()).toBe(schedule);
  });
});

describe('isNewerVersion against 0.2.8', () => {
  it.each([
    ['0.10.0', true],
    ['0.2.9', true],
    ['1.0.0', true],
    ['0.2.8', false],
    ['0.02.08', false],
    ['0.2.7', false],
    ['0.1.99', false],
  ])('%s: %s', (version, newer) => {
    expect(isNewerVersion(version, '0.2.8')).toBe(newer);
  });
});

describe('the manifest', () => {
  const manifest = (fields: Record<string, unknown>) => ({
    url: `${origin}/releases/Quorvane-0.3.0.deb`, version: '0.3.0', sha256: DIGEST, ...fields,
  });

  it('accepts a package of the server with an upper-case digest', () => {
    expect(validateManifest(manifest({ sha256: 'ABCDEF'.padEnd(64, '0') }), 'linux').version).toBe('0.3.0');
  });

  it.each([
    ['another port', { url: `${origin.replace(/:\d+$/, '')}:9/releases/Quorvane-0.3.0.deb` }, 'linux'],
    ['another scheme', { url: `${origin.replace('http:', 'https:')}/releases/Quorvane-0.3.0.deb` }, 'linux'],
    ['a .deb on android', {}, 'android'],
    ['a path outside the releases', { url: `${origin}/Quorvane-0.3.0.deb` }, 'linux'],
    ['two numbers', { version: '0.3' }, 'linux'],
    ['a suffix', { version: '0.3.0-beta' }, 'linux'],
    ['non-ASCII digits', { version: '0.٣.0' }, 'linux'],
    ['a digest of 63 digits', { sha256: 'a'.repeat(63) }, 'linux'],
    ['a digest that is no hex', { sha256: 'g'.repeat(64) }, 'linux'],
    ['a number for a version', { version: 3 }, 'linux'],
  ])('refuses %s', (_case, fields, platform) => {
    expect(() => validateManifest(manifest(fields), platform)).toThrow(BAD_MANIFEST);
  });

  it('refuses a url that is no URL with the platform error', () => {
    expect(() => validateManifest(manifest({ url: 'not a url' }), 'linux')).toThrow(TypeError);
  });

  it.each([
    ['Quorvane-0.3.0.deb', 'updates/Quorvane-0.3.0.deb'],
    ['Quorvane-a_b.c-1.apk', 'updates/Quorvane-a_b.c-1.apk'],
  ])('names %s', (name, relative) => {
    expect(packageRelativePath(`${origin}/releases/${name}`)).toBe(relative);
  });

  it.each([
    'Quorvane-x/build.apk',
    'Quorvane-.deb',
    'Quorvane-0.3.0.deb.sig',
    'Quorvane-%20x.deb',
  ])('refuses the file name of %s', (path) => {
    expect(() => packageRelativePath(`${origin}/releases/${path}`)).toThrow(BAD_PACKAGE_NAME);
  });

  it('passes a further folder level in the manifest test, then fails the name', () => {
    const deep = manifest({ url: `${origin}/releases/Quorvane-x/build.apk` });
    const valid = validateManifest(deep, 'android');
    expect(() => packageRelativePath(valid.url)).toThrow(BAD_PACKAGE_NAME);
  });
});

it.each([
  ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
  ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
])('sha256Hex of "%s"', async (text, digest) => {
  expect(await sha256Hex(new TextEncoder().encode(text) as Uint8Array<ArrayBuffer>)).toBe(digest);
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CHECK_FAILED, CHECKING, CURRENT, READY_CHECK_FAILED, UPDATES_OFF, checkForUpdate, installUpdate, resetUpdateCheck,
} from './updateCheck';
import { LAST_CHECK_KEY, PACKAGE_LIMIT, releaseBase, sha256Hex } from './updateRules';
import { getUpdateState, setUpdateState, type UpdateState } from './updateState';
import { registerSubsystem } from '../core/registry';
import { resetStore } from '../core/store';
import { watchState } from '../testing/store';
import { desktopSlice } from './desktopSlice';
import { installHost, type StandInHost } from '../testing/hostBridge';

let bridge: StandInHost;
let updates: UpdateState[];
let undo: (() => void)[];
const phases = () => updates.map((update) => update.phase);

const ready = (version: string, rid: number): UpdateState => ({
  phase: 'ready', version, nativeUpdate: rid, message: `Обновление ${version} загружено и проверено. Можно установить.`,
});
const closed = () => bridge.named('plugin:resources|close').map((call) => call.args.rid);

beforeEach(() => {
  bridge = installHost();
  bridge.answers.supports_in_app_update = () => true;
  const unplug = registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] });
  // Every record the state takes, as a view renders each.
  const watched = watchState((state) => state.desktop.update);
  updates = watched.values;
  undo = [watched.stop, unplug];
});

afterEach(() => {
  bridge.remove();
  for (const step of undo) step();
  resetStore();
  resetUpdateCheck();
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe('the native way', () => {
  it('downloads a found update to ready and stores the time', async () => {
    bridge.answers['plugin:updater|check'] = () => ({ rid: 7, version: '0.3.0', currentVersion: '0.2.8' });
    await checkForUpdate('linux');
    expect(phases()).toEqual(['checking', 'downloading', 'ready']);
    expect(getUpdateState()).toEqual(ready('0.3.0', 7));
    expect(bridge.named('plugin:updater|download')[0]?.args).toEqual({ rid: 7 });
    expect(Number(localStorage.getItem(LAST_CHECK_KEY))).toBeGreaterThan(0);
  });

  it.each([
    ['nothing found', { phase: 'idle', message: '' } as UpdateState, CURRENT],
    ['nothing found after an error', { phase: 'error', message: 'x' } as UpdateState, CURRENT],
  ])('%s: current', async (_case, before, message) => {
    setUpdateState(before);
    await checkForUpdate('windows');
    expect(getUpdateState()).toEqual({ phase: 'current', message });
    expect(bridge.named('supports_in_app_update')).toHaveLength(0);
  });

  it('keeps a ready update when nothing newer is found', async () => {
    setUpdateState(ready('0.3.0', 7));
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual(ready('0.3.0', 7));
  });

  it('closes the new handle of the version already ready', async () => {
    setUpdateState(ready('0.3.0', 7));
    bridge.answers['plugin:updater|check'] = () => ({ rid: 8, version: '0.3.0' });
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual(ready('0.3.0', 7));
    expect(closed()).toEqual([8]);
    expect(bridge.named('plugin:updater|download')).toHaveLength(0);
  });

  it('closes the old handle once a newer version is ready', async () => {
    setUpdateState(ready('0.3.0', 7));
    bridge.answers['plugin:updater|check'] = () => ({ rid: 8, version: '0.4.0' });
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual(ready('0.4.0', 8));
    expect(closed()).toEqual([7]);
  });

  it('closes the new handle when its download fails and keeps the ready one', async () => {
    setUpdateState(ready('0.3.0', 7));
    bridge.answers['plugin:updater|check'] = () => ({ rid: 8, version: '0.4.0' });
    bridge.answers['plugin:updater|download'] = () => {
      throw 'The update package was refused: bad signature';
    };
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({
      ...ready('0.3.0', 7), message: `${READY_CHECK_FAILED}The update package was refused: bad signature`,
    });
    expect(closed()).toEqual([8]);
  });

  it('ends a failed first check in error with the host text', async () => {
    bridge.answers['plugin:updater|check'] = () => {
      throw 'Update check failed: offline';
    };
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({ phase: 'error', message: `${CHECK_FAILED}Update check failed: offline` });
    expect(localStorage.getItem(LAST_CHECK_KEY)).not.toBeNull();
  });

  it('takes a build with updates off as a state, not a failure', async () => {
    bridge.answers['plugin:updater|check'] = () => {
      throw UPDATES_OFF;
    };
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({ phase: 'off', message: 'Обновления в этой сборке отключены' });
    expect(localStorage.getItem(LAST_CHECK_KEY)).not.toBeNull();
  });

  it('keeps the previous fields while checking', async () => {
    setUpdateState(ready('0.3.0', 7));
    let during: UpdateState | undefined;
    bridge.answers['plugin:updater|check'] = () => {
      during = getUpdateState();
      return null;
    };
    await checkForUpdate('linux');
    expect(during).toEqual({ ...ready('0.3.0', 7), phase: 'checking', message: CHECKING });
  });

  it('runs one check at a time and drops the one asked for meanwhile', async () => {
    let answer: (value: unknown) => void = () => undefined;
    bridge.answers['plugin:updater|check'] = () => new Promise((resolve) => { answer = resolve; });
    const first = checkForUpdate('windows');
    await checkForUpdate('windows');
    answer(null);
    await first;
    expect(bridge.named('plugin:updater|check')).toHaveLength(1);
    bridge.answers['plugin:updater|check'] = () => null;
    await checkForUpdate('windows');
    expect(bridge.named('plugin:updater|check')).toHaveLength(2);
  });

  it.each(['web', 'unknown'])('does nothing on %s', async (platform) => {
    await checkForUpdate(platform);
    expect(bridge.calls).toEqual([]);
    expect(getUpdateState()).toEqual({ phase: 'idle', message: '' });
  });

  it('installs the held handle', async () => {
    setUpdateState(ready('0.3.0', 7));
    await installUpdate('linux');
    expect(bridge.named('plugin:updater|install')[0]?.args).toEqual({ rid: 7 });
  });
});

describe('the manifest way', () => {
  const origin = new URL(releaseBase).origin;
  const packageUrl = `${origin}/releases/Quorvane-0.3.0.deb`;
  const files = new Map<string, number[]>();
  const texts = new Map<string, string>();
  let packageBody: () => Response;
  let signatureBody: () => Response;
  let manifestDigest: string;

  beforeEach(async () => {
    files.clear();
    texts.clear();
    bridge.answers.supports_in_app_update = () => false;
    bridge.answers['plugin:fs|read_file'] = (args) => {
      const file = files.get(args.path as string);
      if (!file) throw 'failed to open file';
      return file;
    };
    bridge.answers['plugin:fs|write_file'] = (args) => files.set(args.path as string, args.data as number[]);
    bridge.answers['plugin:fs|write_text_file'] = (args) => texts.set(args.path as string, args.data as string);
    bridge.answers['plugin:path|resolve_directory'] = () => '/home/u/.cache/quorvane';
    bridge.answers['plugin:path|join'] = (args) => (args.paths as string[]).join('/');
    const bytes = new TextEncoder().encode('package') as Uint8Array<ArrayBuffer>;
    manifestDigest = await sha256Hex(bytes);
    packageBody = () => new Response(bytes);
    signatureBody = () => new Response('untrusted comment: signature\n');
    vi.stubGlobal('fetch', vi.fn(async (url: string) => {
      if (url === packageUrl) return packageBody();
      if (url === `${packageUrl}.minisig`) return signatureBody();
      return Response.json({ url: packageUrl, version: '0.3.0', sha256: manifestDigest.toUpperCase() });
    }));
  });

  const fetched = () => (fetch as unknown as { mock: { calls: [string, RequestInit][] } }).mock.calls;

  it('downloads, writes and names the package', async () => {
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({
      phase: 'ready', version: '0.3.0', relative: 'updates/Quorvane-0.3.0.deb', hash: manifestDigest.toUpperCase(),
      path: '/home/u/.cache/quorvane/updates/Quorvane-0.3.0.deb',
      message: 'Обновление 0.3.0 загружено. Установка требует подтверждения системы.',
    });
    expect(fetched()[0]?.[0]).toBe(`${releaseBase}linux-x86_64.json`);
    expect(fetched()[0]?.[1].cache).toBe('no-store');
    expect(files.get('updates/Quorvane-0.3.0.deb')).toEqual(Array.from(new TextEncoder().encode('package')));
    expect(texts.get('updates/Quorvane-0.3.0.deb.minisig')).toBe('untrusted comment: signature\n');
  });

  it('a package whose signature is not served is not ready', async () => {
    signatureBody = () => new Response('', { status: 404 });
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({ phase: 'error', message: `${CHECK_FAILED}Пакет недоступен` });
  });

  it('takes a file already in place without a download', async () => {
    files.set('updates/Quorvane-0.3.0.deb', Array.from(new TextEncoder().encode('package')));
    await checkForUpdate('linux');
    expect(phases()).toEqual(['checking', 'downloading', 'ready']);
    expect(fetched().map(([url]) => url)).not.toContain(packageUrl);
    expect(bridge.named('plugin:fs|write_file')).toHaveLength(0);
  });

  it('writes nothing when the digest differs', async () => {
    packageBody = () => new Response('tampered');
    await checkForUpdate('linux');
    expect(getUpdateState()).toEqual({ phase: 'error', message: `${CHECK_FAILED}Контрольная сумма не совпала` });
    expect(bridge.named('plugin:fs|write_file')).toHaveLength(0);
  });

  it.each([
    ['exactly the cap downloads', PACKAGE_LIMIT, 'Контрольная сумма не совпала'],
    ['one byte over fails', PACKAGE_LIMIT + 1, 'Слишком большой пакет'],
  ])('%s', async (_case, size, failure) => {
    const chunk = new Uint8Array(1 << 20);
    let left = size;
    const cancel = vi.fn();
    // Pulled only when read, so the body is still open when the reader gives up.
    packageBody = () => new Response(new ReadableStream<Uint8Array>({
      pull(controller) {
        if (left === 0) return controller.close();
        const part = Math.min(left, chunk.byteLength);
        left -= part;
        controller.enqueue(part === chunk.byteLength ? chunk : chunk.subarray(0, part));
      },
      cancel,
    }, { highWaterMark: 0 }));
    await checkForUpdate('linux');
    expect(getUpdateState().message).toBe(CHECK_FAILED + failure);
    expect(cancel).toHaveBeenCalledTimes(size > PACKAGE_LIMIT ? 1 : 0);
  });

  it.each([
    ['0.2.8', 'current'],
    ['0.10.0', 'ready'],
  ])('version %s: %s', async (version, phase) => {
    vi.stubGlobal('fetch', vi.fn(async (url: string) => (url === packageUrl
      ? packageBody()
      : Response.json({ url: packageUrl, version, sha256: manifestDigest }))));
    await checkForUpdate('linux');
    expect(getUpdateState().phase).toBe(phase);
  });

  it('fails a manifest that is not served', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
    await checkForUpdate('android');
    expect(getUpdateState().message).toBe(`${CHECK_FAILED}Манифест недоступен`);
  });

  it.each<[string, (url: string, init: RequestInit) => Promise<Response>]>([
    ['refused', async () => { throw new TypeError('Failed to fetch'); }],
    ['cut in the package\'s body', async (url) => (url === packageUrl
      ? new Response(new ReadableStream({ pull: (controller) => controller.error(new TypeError('network error')) }))
      : Response.json({ url: packageUrl, version: '0.3.0', sha256: manifestDigest }))],
    ['unanswered for its time', (_url, init) => new Promise((_resolve, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('The user aborted a request.', 'AbortError')));
    })],
  ])('a server %s: the server is out of reach, in Russian', async (_case, answer) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const checking = checkForUpdate('linux');
      await vi.advanceTimersByTimeAsync(20_000);
      await checking;
    } finally {
      vi.useRealTimers();
    }
    expect(getUpdateState().message).toBe(`${CHECK_FAILED}Сервер недоступен. Проверьте подключение и попробуйте снова.`);
  });

  it('opens the ready package with the system handler', async () => {
    await checkForUpdate('linux');
    await installUpdate('linux');
    expect(bridge.named('plugin:opener|open_path')[0]?.args).toEqual({ path: '/home/u/.cache/quorvane/updates/Quorvane-0.3.0.deb' });
  });
});

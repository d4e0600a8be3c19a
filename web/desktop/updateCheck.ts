// One update check at a time, the native way through the host's updater or the manifest way
// through the host's file services, and the installation of a ready package.
import { SERVER_UNREACHABLE_TEXT, errorText, fetchAnswer } from '../core/api';
import { invokeHost } from '../core/host';
import {
  PACKAGE_LIMIT, isNewerVersion, manifestAddress, packageRelativePath, sha256Hex, storeLastCheck, validateManifest,
} from './updateRules';
import { getUpdateState, setUpdateState, type UpdateState } from './updateState';

export const CHECKING = 'Проверка обновлений…';
export const CURRENT = 'Установлена актуальная версия';
export const MANIFEST_UNAVAILABLE = 'Манифест недоступен';
export const PACKAGE_UNAVAILABLE = 'Пакет недоступен';
export const PACKAGE_TOO_LARGE = 'Слишком большой пакет';
export const DIGEST_MISMATCH = 'Контрольная сумма не совпала';
export const READY_CHECK_FAILED = 'Пакет готов. Последняя проверка не удалась: ';
export const CHECK_FAILED = 'Не удалось проверить или загрузить обновление: ';
/** The host's answer when its build has updates off. */
export const UPDATES_OFF = 'Обновления в этой сборке отключены';
const MANIFEST_MS = 20_000;
const PACKAGE_MS = 180_000;
/** The host's number for the application cache directory. */
const APP_CACHE_DIR = 16;

/** The platforms whose page looks for updates. */
export const UPDATE_PLATFORMS = ['windows', 'linux', 'android'];
let updateCheckRunning = false;

const downloading = (version: string) => `Загружаем обновление ${version}…`;
const current = (): UpdateState => ({ phase: 'current', message: CURRENT });

/** Releases an update handle the state no longer holds; the host keeps its package otherwise. */
function closeHandle(rid: number): void {
  void invokeHost('plugin:resources|close', { rid }).catch(() => undefined);
}

interface FoundUpdate {
  rid: number;
  version: string;
}

function foundUpdate(answer: unknown): FoundUpdate | null {
  if (answer === null || answer === undefined) return null;
  const record = answer as Partial<FoundUpdate>;
  if (typeof record.rid !== 'number' || typeof record.version !== 'string') {
    throw new Error('The updater answered no update record');
  }
  return { rid: record.rid, version: record.version };
}

async function nativeCheck(previous: UpdateState): Promise<void> {
  const found = foundUpdate(await invokeHost('plugin:updater|check'));
  if (!found) {
    setUpdateState(previous.phase === 'ready' ? previous : current());
    return;
  }
  const { rid, version } = found;
  if (previous.phase === 'ready' && previous.version === version) {
    closeHandle(rid);
    setUpdateState(previous);
    return;
  }
  setUpdateState({ phase: 'downloading', version, message: downloading(version), nativeUpdate: rid });
  try {
    await invokeHost('plugin:updater|download', { rid });
  } catch (failure) {
    closeHandle(rid);
    throw failure;
  }
  if (previous.nativeUpdate !== undefined) closeHandle(previous.nativeUpdate);
  setUpdateState({
    phase: 'ready', version, nativeUpdate: rid,
    message: `Обновление ${version} загружено и проверено. Можно установить.`,
  });
}

/** A fetch that aborts when it has not ended, body included, within the time: no answer, as none at all. */
async function timedFetch<T>(url: string, init: RequestInit, ms: number, read: (response: Response) => Promise<T>): Promise<T> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), ms);
  try {
    return await fetchAnswer(url, { ...init, signal: abort.signal }, read);
  } catch (failure) {
    throw abort.signal.aborted ? new Error(SERVER_UNREACHABLE_TEXT) : failure;
  } finally {
    clearTimeout(timer);
  }
}

async function readCapped(response: Response): Promise<Uint8Array<ArrayBuffer>> {
  if (!response.ok) throw new Error(PACKAGE_UNAVAILABLE);
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(0);
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > PACKAGE_LIMIT) {
      await reader.cancel().catch(() => undefined);
      throw new Error(PACKAGE_TOO_LARGE);
    }
    chunks.push(value);
  }
  const whole = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.byteLength;
  }
  return whole;
}

const inCache = (path: string) => ({ path, options: { baseDir: APP_CACHE_DIR } });

async function readExisting(relative: string, digest: string): Promise<Uint8Array<ArrayBuffer> | null> {
  try {
    const answer = await invokeHost('plugin:fs|read_file', inCache(relative));
    const bytes = Uint8Array.from(answer as number[]);
    return (await sha256Hex(bytes)) === digest ? bytes : null;
  } catch {
    return null;
  }
}

/** The package's minisign signature, served beside it under its name + ".minisig". */
function fetchSignature(packageUrl: string): Promise<string> {
  const address = new URL(packageUrl);
  address.pathname += '.minisig';
  return timedFetch(address.href, {}, MANIFEST_MS, async (response) => {
    if (!response.ok) throw new Error(PACKAGE_UNAVAILABLE);
    return response.text();
  });
}

async function manifestCheck(platform: string, previous: UpdateState): Promise<void> {
  const body = await timedFetch(manifestAddress(platform), { cache: 'no-store' }, MANIFEST_MS, async (response) => {
    if (!response.ok) throw new Error(MANIFEST_UNAVAILABLE);
    return response.json() as Promise<unknown>;
  });
  const manifest = validateManifest(body, platform);
  const { version } = manifest;
  if (!isNewerVersion(version)) {
    setUpdateState(current());
    return;
  }
  if (previous.phase === 'ready' && previous.version === version && previous.hash === manifest.sha256) {
    setUpdateState(previous);
    return;
  }
  setUpdateState({ phase: 'downloading', version, message: downloading(version) });
  const relative = packageRelativePath(manifest.url);
  const digest = manifest.sha256.toLowerCase();
  await invokeHost('plugin:fs|mkdir', { path: 'updates', options: { baseDir: APP_CACHE_DIR, recursive: true } });
  if (!(await readExisting(relative, digest))) {
    const bytes = await timedFetch(manifest.url, {}, PACKAGE_MS, readCapped);
    if ((await sha256Hex(bytes)) !== digest) throw new Error(DIGEST_MISMATCH);
    await invokeHost('plugin:fs|write_file', { ...inCache(relative), data: Array.from(bytes) });
  }
  // The host opens a package only with its release signature beside it.
  if (platform !== 'android') {
    await invokeHost('plugin:fs|write_text_file', { ...inCache(`${relative}.minisig`), data: await fetchSignature(manifest.url) });
  }
  const cache = await invokeHost('plugin:path|resolve_directory', { directory: APP_CACHE_DIR });
  const path = await invokeHost('plugin:path|join', { paths: [cache, relative] });
  setUpdateState({
    phase: 'ready', path: String(path), relative, hash: manifest.sha256, version,
    message: `Обновление ${version} загружено. Установка требует подтверждения системы.`,
  });
}

/** Runs one check; every failure ends in the state. A check asked for while one runs is dropped. */
export async function checkForUpdate(platform: string): Promise<void> {
  if (updateCheckRunning || !UPDATE_PLATFORMS.includes(platform)) return;
  updateCheckRunning = true;
  const previous = getUpdateState();
  setUpdateState({ ...previous, phase: 'checking', message: CHECKING });
  try {
    const native = platform === 'windows'
      || (platform === 'linux' && (await invokeHost('supports_in_app_update')) === true);
    if (native) await nativeCheck(previous);
    else await manifestCheck(platform, previous);
  } catch (failure) {
    const text = errorText(failure);
    if (previous.phase === 'ready') setUpdateState({ ...previous, message: READY_CHECK_FAILED + text });
    else if (failure === UPDATES_OFF) setUpdateState({ phase: 'off', message: UPDATES_OFF });
    else setUpdateState({ phase: 'error', message: CHECK_FAILED + text });
  } finally {
    storeLastCheck();
    updateCheckRunning = false;
  }
}

/** Installs the ready package; a failure goes to the caller and leaves the state. */
export async function installUpdate(platform: string): Promise<void> {
  const state = getUpdateState();
  if (state.phase !== 'ready') return;
  if (state.nativeUpdate !== undefined) {
    await invokeHost('plugin:updater|install', { rid: state.nativeUpdate });
    return;
  }
  if (state.path === undefined) return;
  if (platform === 'android') {
    await invokeHost('android_install_update', { filename: (state.relative ?? '').split('/').pop() });
  } else {
    await invokeHost('plugin:opener|open_path', { path: state.path });
  }
}

/** Lets a fresh page's check run again; for tests. */
export function resetUpdateCheck(): void {
  updateCheckRunning = false;
}

import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiRequest, deviceKind, errorText, refusalText, pathId } from './api';

interface Sent { url: string; init: RequestInit }

function answer(status: number, body: string, contentType = 'application/json'): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    return new Response(status === 204 ? null : body, { status, headers: { 'content-type': contentType } });
  });
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

describe('apiRequest', () => {
  it.each([
    ['ok JSON', 200, '{"token":"t"}', 'application/json', { token: 't' }],
    ['204 without body', 204, '', 'application/json', {}],
    ['ok but not JSON', 200, '<html>', 'text/html', {}],
    ['ok JSON that is not an object', 200, '42', 'application/json', {}],
  ])('%s completes with the parsed answer', async (_name, status, body, type, expected) => {
    answer(status, body, type);
    await expect(apiRequest('http://s', '/api/x')).resolves.toEqual(expected);
  });

  it.each([
    ['400 with an error text', 400, '{"error":"Имя занято"}', 'application/json', 'Имя занято'],
    ['500 with an empty error text', 500, '{"error":""}', 'application/json', 'HTTP 500'],
    ['502 with an HTML page', 502, '<html>bad gateway</html>', 'text/html', 'HTTP 502'],
    ['403 without a body', 403, '', 'application/json', 'HTTP 403'],
  ])('%s fails with its text and status', async (_name, status, body, type, message) => {
    answer(status, body, type);
    const failure = await apiRequest('http://s', '/api/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).message).toBe(message);
    expect((failure as ApiError).status).toBe(status);
    expect(errorText(failure)).toBe(message);
  });

  it.each([
    ['http://s/', '/api/bootstrap', 'http://s/api/bootstrap'],
    ['http://s//', '/api/bootstrap', 'http://s//api/bootstrap'],
    ['http://s', '/api/bootstrap', 'http://s/api/bootstrap'],
  ])('base %s and path %s give %s', async (base, path, url) => {
    const sent = answer(200, '{}');
    await apiRequest(base, path);
    expect(sent[0]!.url).toBe(url);
  });

  it.each([
    ['no body: GET without content type', undefined, 'GET', undefined, undefined],
    ['{} body: POST "{}"', {}, 'POST', 'application/json', '{}'],
    ['a body: POST of its JSON', { username: 'ann' }, 'POST', 'application/json', '{"username":"ann"}'],
  ])('%s', async (_name, body, method, contentType, text) => {
    const sent = answer(200, '{}');
    await apiRequest('http://s', '/api/x', 'tok', body);
    const headers = sent[0]!.init.headers as Record<string, string>;
    expect(sent[0]!.init.method).toBe(method);
    expect(headers['Content-Type']).toBe(contentType);
    expect(sent[0]!.init.body).toBe(text);
  });

  it.each([
    ['a token', 'abc', 'Bearer abc'],
    ['an empty token', '', undefined],
    ['no token', null, undefined],
  ])('%s gives the authorization header %s', async (_name, token, header) => {
    const sent = answer(200, '{}');
    await apiRequest('http://s', '/api/x', token);
    const headers = sent[0]!.init.headers as Record<string, string>;
    expect(headers.Authorization).toBe(header);
    expect(Object.keys(headers)).toEqual(header ? ['Authorization'] : []);
  });

  it.each([
    ['a/b', '/api/direct/a%2Fb/messages'],
    ['x?y#z', '/api/direct/x%3Fy%23z/messages'],
    ['../admin', '/api/direct/..%2Fadmin/messages'],
  ])('the id %s is encoded into the path', async (id, path) => {
    const sent = answer(200, '{}');
    await apiRequest('http://s', `/api/direct/${pathId(id)}/messages`, 't');
    expect(sent[0]!.url).toBe(`http://s${path}`);
  });

  it.each(['', '.', '..'])('the id "%s" would change the endpoint and is refused', (id) => {
    expect(() => pathId(id)).toThrow('Некорректный идентификатор');
  });

  it.each<[string, () => Promise<Response>]>([
    ['a refused connection', async () => { throw new TypeError('Failed to fetch'); }],
    ['an answer cut in its body', async () => new Response(new ReadableStream({ pull: (c) => c.error(new TypeError('network error')) }), { status: 200 })],
  ])('%s fails as the server out of reach, in Russian, with no status', async (_name, answer) => {
    vi.stubGlobal('fetch', answer);
    const failure = await apiRequest('http://s', '/api/x').catch((e: unknown) => e);
    expect(errorText(failure)).toBe('Сервер недоступен. Проверьте подключение и попробуйте снова.');
    expect((failure as { status?: number }).status).toBeUndefined();
  });
});

describe('deviceKind', () => {
  it.each([
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120 Mobile', 'android'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 QtWebEngine/6.4.2 Chrome/102', 'linux'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Safari/605.1.15', 'web'],
    ['mozilla/5.0 (x11; LINUX)', 'linux'],
  ])('%s -> %s', (agent, kind) => {
    expect(deviceKind(agent)).toBe(kind);
  });
});

describe('errorText', () => {
  it.each([
    ['a host rejection text', 'Доступно только на Android', 'Доступно только на Android'],
    ['a platform failure', new DOMException('Permission denied', 'NotAllowedError'), 'NotAllowedError: Permission denied'],
    ['a platform TypeError', new TypeError('Failed to load /noise/rnnoise.wasm'), 'TypeError: Failed to load /noise/rnnoise.wasm'],
    ['the client\'s own error', new Error('Звонок уже идёт'), 'Звонок уже идёт'],
    ['an error-like record of the client', { name: 'Error', message: 'Приём файла прерван' }, 'Приём файла прерван'],
    ['an error-like record of the platform', { name: 'NotFoundError', message: 'Requested device not found' }, 'NotFoundError: Requested device not found'],
  ])('%s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });

  it.each([
    ['a host refusal', 'не удалось сохранить файл автозапуска: это папка, а не файл', 'Не удалось сохранить файл автозапуска: это папка, а не файл'],
    ['a sentence already', new Error('Сбой'), 'Сбой'],
    ['a text that starts with a quote', '«x» занят', '«x» занят'],
  ])('shown on its own, %s starts with a capital', (_name, failure, text) => {
    expect(refusalText(failure)).toBe(text);
  });
});

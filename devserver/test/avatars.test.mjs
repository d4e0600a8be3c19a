// Profile pictures on the development server: what an upload must be, and how pictures are served.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as helpers from './helpers.mjs';
import { chunk, png, SIGNATURE } from './png.mjs';

let server;
before(async () => { server = await helpers.startServer(); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const upload = (who, body) => call('/api/profile/avatar', { token: who.token, body });
const versionOf = async (who) => (await call('/api/bootstrap', { token: who.token })).json.user.avatar_version;

async function friends() {
  const ann = await helpers.account(server);
  const bob = await helpers.account(server);
  await call('/api/contacts/request', { token: ann.token, body: { userId: bob.id } });
  await call('/api/contacts/accept', { token: bob.token, body: { userId: ann.id } });
  return { ann, bob };
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const good = png(128, 128);
// A picture whose Base64 ends in padding, for the case that leaves the padding out.
const padded = [0, 1, 2].map((n) => png(128, 128, { extra: [chunk('tEXt', Buffer.from(`k\0${'v'.repeat(n)}`))] }))
  .find((bytes) => bytes.length % 3 !== 0);
// Text bytes that Base64 writes with "+" and "/", for the URL-safe case.
const slashes = png(128, 128, { extra: [chunk('tEXt', Buffer.from([0x6b, 0, 0xfb, 0xef, 0xbe, 0xfb, 0xff, 0xff]))] });
const flipped = Buffer.from(good);
flipped[flipped.length - 20] ^= 1;

describe('development server: avatars', () => {
  test('a stored picture gets a fresh version, reaches friends and is served as it was sent', async () => {
    const { ann, bob } = await friends();
    const bobSession = await helpers.client(server, bob.token);
    assert.equal((await upload(ann, { png: b64(good) })).status, 200);
    await bobSession.next('contacts.changed');
    const version = await versionOf(ann);
    assert.match(version, /^[0-9a-f]{16}$/);
    const seen = (await call('/api/bootstrap', { token: bob.token })).json.contacts.find((c) => c.id === ann.id);
    assert.equal(seen.avatar_version, version);

    const picture = await fetch(`${server.url}/avatars/${encodeURIComponent(ann.id)}/${version}.png`);
    assert.equal(picture.status, 200);
    assert.equal(picture.headers.get('content-type'), 'image/png');
    assert.equal(picture.headers.get('x-content-type-options'), 'nosniff');
    assert.match(picture.headers.get('cache-control'), /immutable/);
    assert.deepEqual(Buffer.from(await picture.arrayBuffer()), good);

    await upload(ann, { png: b64(good) });
    const next = await versionOf(ann);
    assert.notEqual(next, version);
    assert.equal((await fetch(`${server.url}/avatars/${ann.id}/${version}.png`)).status, 404);
    bobSession.ws.close();
  });

  const refused = [
    ['a 64 × 64 PNG', { png: b64(png(64, 64)) }],
    ['a JPEG', { png: b64(Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16, ...Buffer.from('JFIF'), 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xff, 0xd9])) }],
    ['a truncated PNG', { png: b64(good.subarray(0, good.length - 6)) }],
    ['a bad CRC', { png: b64(flipped) }],
    ['data for fewer rows than the header', { png: b64(png(128, 128, { rows: 127 })) }],
    ['data for more rows than the header', { png: b64(png(128, 128, { rows: 129 })) }],
    ['IHDR not first', { png: b64(Buffer.concat([SIGNATURE, chunk('tEXt', Buffer.from('a\0b')), good.subarray(8)])) }],
    ['bytes after IEND', { png: b64(Buffer.concat([good, Buffer.from([0])])) }],
    ['more than 100 KiB', { png: b64(png(128, 128, { extra: [chunk('tEXt', Buffer.alloc(100 * 1024, 0x61))] })) }],
    ['not Base64', { png: '@@@@' }],
    ['Base64 with a data-URL prefix', { png: `data:image/png;base64,${b64(good)}` }],
    ['Base64 without padding', { png: b64(padded).replace(/=+$/, '') }],
    ['URL-safe Base64', { png: b64(slashes).replace(/\+/g, '-').replace(/\//g, '_') }],
    ['Base64 with spare bits set', { png: 'QR==' }],
    ['an empty text', { png: '' }],
    ['both fields', { png: b64(good), remove: true }],
    ['neither field', {}],
    ['remove false', { remove: false }],
    ['a field beside remove', { remove: true, also: 1 }],
  ];

  test('the refusal cases are well-formed but for their fault', async () => {
    assert.match(b64(slashes), /[+/]/);
    assert.match(b64(padded), /=$/);
    const { ann } = await friends();
    for (const bytes of [slashes, padded]) assert.equal((await upload(ann, { png: b64(bytes) })).status, 200);
  });

  test('what is no 128 × 128 PNG in strict Base64, or no single choice, is refused and changes nothing', async () => {
    const { ann } = await friends();
    await upload(ann, { png: b64(good) });
    const version = await versionOf(ann);
    for (const [name, body] of refused) {
      const answer = await upload(ann, body);
      assert.equal(answer.status, 400, name);
      assert.equal(typeof answer.json.error, 'string', name);
      assert.equal(await versionOf(ann), version, name);
    }
    assert.equal((await fetch(`${server.url}/avatars/${ann.id}/${version}.png`)).status, 200);
  });

  test('a removed picture is gone; unknown addresses are 404 and never the client page', async () => {
    const { ann } = await friends();
    await upload(ann, { png: b64(good) });
    const version = await versionOf(ann);
    assert.equal((await upload(ann, { remove: true })).status, 200);
    assert.equal(await versionOf(ann), '');
    for (const path of [
      `/avatars/${ann.id}/${version}.png`, `/avatars/${ann.id}/${version}`, `/avatars/nobody/${version}.png`,
      `/avatars/${ann.id}/${version.toUpperCase()}.png`, '/avatars/', '/avatars/%E0%A4%A/0123456789abcdef.png',
    ]) {
      const answer = await fetch(server.url + path);
      assert.equal(answer.status, 404, path);
      assert.doesNotMatch(answer.headers.get('content-type') ?? '', /html/, path);
    }
  });

  test('an upload needs a sign-in', async () => {
    assert.equal((await call('/api/profile/avatar', { body: { png: b64(good) } })).status, 401);
  });
});

describe('development server: reconnecting', () => {
  test('a dropped account is reconnecting for the grace, then offline with its last sighting', async () => {
    const { ann, bob } = await friends();
    const annSession = await helpers.client(server, ann.token);
    const bobSession = await helpers.client(server, bob.token);
    await annSession.next('contact.presence', (f) => f.userId === bob.id && f.presence === 'online');
    bobSession.ws.close();
    assert.equal((await annSession.next('contact.presence', (f) => f.userId === bob.id)).presence, 'reconnecting');
    const listed = (await call('/api/bootstrap', { token: ann.token })).json.contacts.find((c) => c.id === bob.id);
    assert.equal(listed.presence, 'reconnecting');
    const gone = await annSession.next('contact.presence', (f) => f.userId === bob.id);
    assert.equal(gone.presence, 'offline');
    assert.ok(Date.now() - Date.parse(gone.last_seen) < 60_000);
    annSession.ws.close();
  });

  test('coming back within the grace is online again, and that grace ends in no offline', async () => {
    const { ann, bob } = await friends();
    const carol = await helpers.account(server);
    await call('/api/contacts/request', { token: ann.token, body: { userId: carol.id } });
    await call('/api/contacts/accept', { token: carol.token, body: { userId: ann.id } });
    const annSession = await helpers.client(server, ann.token);
    const first = await helpers.client(server, bob.token);
    await annSession.next('contact.presence', (f) => f.userId === bob.id && f.presence === 'online');
    first.ws.close();
    await annSession.next('contact.presence', (f) => f.userId === bob.id && f.presence === 'reconnecting');
    const again = await helpers.client(server, bob.token);
    await annSession.next('contact.presence', (f) => f.userId === bob.id && f.presence === 'online');
    // Carol drops after Bob did, so her offline comes after Bob's first grace would have ended.
    const carolSession = await helpers.client(server, carol.token);
    carolSession.ws.close();
    await annSession.next('contact.presence', (f) => f.userId === carol.id && f.presence === 'offline');
    assert.deepEqual(annSession.frames.filter((f) => f.type === 'contact.presence' && f.userId === bob.id), []);
    again.ws.close();
    annSession.ws.close();
  });

});

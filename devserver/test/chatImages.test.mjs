// Chat pictures on the development server: what an upload must be, who gets the message,
// and who may fetch the picture for how long.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deleteChatImage } from '../src/domains/chatImages.js';
import * as helpers from './helpers.mjs';
import { png } from './png.mjs';

let server;
let clock = Date.parse('2026-03-01T00:00:00Z');
const DAY = 24 * 60 * 60 * 1000;

before(async () => { server = await helpers.startServer({ now: () => clock }); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const post = (who, path, body = {}) => call(path, { token: who.token, body });
const send = (who, scope, bytes) => post(who, '/api/chat-images/send', { scope, jpeg: Buffer.from(bytes).toString('base64') });
const fetchPicture = (who, id) => fetch(`${server.url}/api/chat-images/${encodeURIComponent(id)}`, {
  headers: who ? { authorization: `Bearer ${who.token}` } : {},
});

/** A JPEG's start: SOI, an APP0 segment and a baseline frame header of w × h, padded to `size`. */
function jpeg(width, height, size = 64) {
  const head = [0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 11, 8, height >> 8, height & 255, width >> 8, width & 255, 1, 1, 0x11, 0];
  const bytes = Buffer.alloc(Math.max(size, head.length + 2));
  bytes.set(head);
  bytes.set([0xff, 0xd9], bytes.length - 2);
  return bytes;
}

/**
 * A progressive JPEG's markers: `scans` start-of-scan segments, each with a byte of data, a
 * stuffed 0xFF and a restart marker in it, and the end-of-image marker; an APP1 segment
 * holding start-of-scan bytes that do not count.
 */
function progressive(scans) {
  const head = [0xff, 0xd8, 0xff, 0xe1, 0, 6, 0xff, 0xda, 0xff, 0xda, 0xff, 0xc2, 0, 11, 8, 0, 64, 0, 64, 1, 1, 0x11, 0];
  const scan = [0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0x12, 0xff, 0x00, 0xff, 0xd0, 0x34];
  return Buffer.from([...head, ...Array.from({ length: scans }, () => scan).flat(), 0xff, 0xd9, ...scan]);
}

async function community() {
  const owner = await helpers.account(server);
  const member = await helpers.account(server);
  const { json: { id } } = await post(owner, '/api/communities', { name: 'Клуб' });
  const { json: { code } } = await post(owner, `/api/communities/${id}/invite`);
  await post(member, '/api/communities/join', { code });
  const rooms = (await call('/api/bootstrap', { token: owner.token })).json.rooms;
  return { owner, member, text: rooms.find((room) => room.community_id === id && room.kind === 'text') };
}

async function conversation() {
  const ann = await helpers.account(server);
  const bob = await helpers.account(server);
  await post(ann, '/api/contacts/request', { userId: bob.id });
  await post(bob, '/api/contacts/accept', { userId: ann.id });
  const { json: { id } } = await post(ann, `/api/direct/${bob.id}`);
  return { ann, bob, id };
}

describe('development server: chat pictures', () => {
  test('a room picture reaches those showing the room and is served to members only, as sent', async () => {
    const { owner, member, text } = await community();
    const stranger = await helpers.account(server);
    const watching = await helpers.client(server, owner.token);
    watching.send({ type: 'text.subscribe', roomId: text.id });
    await watching.next('chat.history');
    const picture = jpeg(1280, 720, 2000);
    const answer = await send(member, `room:${text.id}`, picture);
    assert.equal(answer.status, 200);
    const { message } = answer.json;
    assert.equal(message.body, 'Изображение');
    assert.equal(message.room_id, text.id);
    assert.equal(message.user_id, member.id);
    assert.equal(message.created_at, new Date(clock).toISOString());
    assert.deepEqual((await watching.next('chat.message')).message, message);

    const served = await fetchPicture(owner, message.image_id);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/jpeg');
    assert.equal(served.headers.get('cache-control'), 'no-store');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), picture);
    assert.equal((await fetchPicture(null, message.image_id)).status, 401);
    const refused = await fetchPicture(stranger, message.image_id);
    assert.equal(refused.status, 404);
    assert.equal(typeof (await refused.json()).error, 'string');
    watching.ws.close();
  });

  test('a direct picture goes to both members as a direct message; no one else sends or fetches there', async () => {
    const { ann, bob, id } = await conversation();
    const stranger = await helpers.account(server);
    const bobSession = await helpers.client(server, bob.token);
    const { json: { message } } = await send(ann, `direct:${id}`, jpeg(100, 50));
    assert.equal(message.call_id, id);
    assert.deepEqual((await bobSession.next('direct.message')).message, message);
    assert.equal((await fetchPicture(bob, message.image_id)).status, 200);
    assert.equal((await fetchPicture(stranger, message.image_id)).status, 404);
    assert.equal((await send(stranger, `direct:${id}`, jpeg(100, 50))).status, 404);
    bobSession.ws.close();
  });

  const refusals = [
    ['PNG bytes as the JPEG', (scope) => ({ scope, jpeg: png(8, 8).toString('base64') }), 400],
    ['524,289 bytes', (scope) => ({ scope, jpeg: jpeg(640, 480, 524_289).toString('base64') }), 413],
    ['Base64 without its padding', (scope) => ({ scope, jpeg: jpeg(8, 8, 64).toString('base64').replace(/=+$/, '') }), 400],
    ['URL-safe Base64', (scope) => ({ scope, jpeg: Buffer.concat([jpeg(8, 8, 61), Buffer.from([0xfb, 0xff, 0xbf])]).toString('base64url') }), 400],
    ['Base64 with a line break', (scope) => ({ scope, jpeg: `${jpeg(8, 8, 60).toString('base64').slice(0, 40)}\n${jpeg(8, 8, 60).toString('base64').slice(40)}` }), 400],
    ['no JPEG text at all', (scope) => ({ scope }), 400],
    ['a frame 1,281 pixels wide', (scope) => ({ scope, jpeg: jpeg(1281, 10).toString('base64') }), 400],
    ['a frame 1,281 pixels high', (scope) => ({ scope, jpeg: jpeg(10, 1281).toString('base64') }), 400],
    ['a JPEG of 17 scans, one more than the cap', (scope) => ({ scope, jpeg: progressive(17).toString('base64') }), 400],
    ['a JPEG without a frame header', (scope) => ({ scope, jpeg: Buffer.from([0xff, 0xd8, 0xff, 0xda, 0, 2, 0xff, 0xd9]).toString('base64') }), 400],
    ['an unseen room', () => ({ scope: 'room:elsewhere', jpeg: jpeg(8, 8).toString('base64') }), 404],
    ['a scope of another kind', (scope) => ({ scope: scope.replace('room:', 'call:'), jpeg: jpeg(8, 8).toString('base64') }), 404],
  ];
  for (const [name, body, status] of refusals) {
    test(`refuses ${name} with ${status} and a text, and posts nothing`, async () => {
      const { owner, member, text } = await community();
      const answer = await post(member, '/api/chat-images/send', body(`room:${text.id}`));
      assert.equal(answer.status, status);
      assert.equal(typeof answer.json.error, 'string');
      const watching = await helpers.client(server, owner.token);
      watching.send({ type: 'text.subscribe', roomId: text.id });
      assert.deepEqual((await watching.next('chat.history')).messages, []);
      watching.ws.close();
    });
  }

  test('only the upload takes a body beyond 256 KiB: the largest picture passes, elsewhere such a body is refused', async () => {
    const { member, text } = await community();
    const largest = jpeg(1280, 1280, 524_288).toString('base64');
    assert.equal(largest.length, 699_052);
    assert.equal((await post(member, '/api/chat-images/send', { scope: `room:${text.id}`, jpeg: largest })).status, 200);
    assert.equal((await post(member, '/api/presence', { mode: 'online', pad: largest })).status, 413);
    const tooLong = await post(member, '/api/chat-images/send', { scope: `room:${text.id}`, jpeg: largest, pad: 'x'.repeat(100_000) });
    assert.equal(tooLong.status, 413);
  });

  test('a JPEG of 16 scans passes, and what follows its end-of-image marker is not counted', async () => {
    const { member, text } = await community();
    assert.equal((await send(member, `room:${text.id}`, progressive(16))).status, 200);
  });

  test('a picture is served until its 3 days end by the server clock, then never again', async () => {
    const { owner, member, text } = await community();
    const { json: { message } } = await send(member, `room:${text.id}`, jpeg(10, 10));
    clock += 3 * DAY - 1;
    assert.equal((await fetchPicture(owner, message.image_id)).status, 200);
    clock += 1;
    assert.equal((await fetchPicture(owner, message.image_id)).status, 404);
    clock -= 1;
    assert.equal((await fetchPicture(owner, message.image_id)).status, 404, 'an expired picture is gone, not hidden');
    clock += 1;
  });

  test("deleting a message removes its picture and no other", async () => {
    const { owner, member, text } = await community();
    const first = (await send(member, `room:${text.id}`, jpeg(10, 10))).json.message;
    const second = (await send(member, `room:${text.id}`, jpeg(10, 10))).json.message;
    deleteChatImage(server.store, first.id);
    assert.equal((await fetchPicture(owner, first.image_id)).status, 404);
    assert.equal((await fetchPicture(owner, second.image_id)).status, 200);
  });
});

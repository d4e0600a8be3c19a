// The development server's side of the protocol, driven from Node: validation and rights of
// the REST endpoints, CORS for the application origin, and the realtime messages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import * as helpers from './helpers.mjs';

let server;

before(async () => { server = await helpers.startServer(); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const account = () => helpers.account(server);
const client = (token, device) => helpers.client(server, token, device);

describe('development server: REST', () => {

  test('registration and sign-in refuse what is malformed or wrong', async () => {
    const taken = await account();
    const cases = [
      ['/api/auth/register', { username: 'ab', password: 'password-123' }, 400],
      ['/api/auth/register', { username: 'a'.repeat(25), password: 'password-123' }, 400],
      ['/api/auth/register', { username: ' padded ', password: 'password-123' }, 400],
      ['/api/auth/register', { username: 'shortpw', password: '123456789' }, 400],
      ['/api/auth/register', { username: taken.username.toUpperCase(), password: 'password-123' }, 409],
      ['/api/auth/register', { username: 42, password: 'password-123' }, 400],
      ['/api/auth/login', { username: taken.username, password: 'wrong-password' }, 401],
      ['/api/auth/login', { username: 'nobody-here', password: 'password-123' }, 401],
      ['/api/auth/login', 'not json', 400],
      ['/api/auth/login', [1, 2], 400],
    ];
    for (const [path, body, status] of cases) {
      const answer = await call(path, { body });
      assert.equal(answer.status, status, `${path} ${JSON.stringify(body)}`);
      assert.equal(typeof answer.json.error, 'string');
      assert.notEqual(answer.json.error, '');
    }
    const login = await call('/api/auth/login', { body: { username: taken.username, password: 'password-123' } });
    assert.equal(login.status, 200);
    assert.notEqual(login.json.token, taken.token);
  });

  test('a refused user name is told what is wrong with it: its length or its outer blanks', async () => {
    const LENGTH = 'Имя пользователя: от 3 до 24 символов';
    const BLANKS = 'Имя пользователя не может начинаться или заканчиваться пробелом';
    for (const [username, error] of [
      ['ab', LENGTH], ['a'.repeat(25), LENGTH], [' a', LENGTH], [` ${'a'.repeat(24)}`, LENGTH],
      [' padded', BLANKS], ['padded ', BLANKS], [' padded ', BLANKS], ['\tpadded', BLANKS], ['padded\u00a0', BLANKS], ['   ', BLANKS],
    ]) {
      const answer = await call('/api/auth/register', { body: { username, password: 'password-123' } });
      assert.deepEqual([answer.status, answer.json.error], [400, error], JSON.stringify(username));
    }
    assert.equal((await call('/api/auth/register', { body: { username: 'with inner blanks', password: 'password-123' } })).status, 200);
  });

  test('a password over the cap is told so, at registration and at sign-in', async () => {
    const TOO_LONG = 'Пароль: не длиннее 1024 символов';
    const me = await account();
    const longest = 'п'.repeat(1024);
    const named = { username: `${me.username}z`, password: longest };
    assert.equal((await call('/api/auth/register', { body: named })).status, 200);
    assert.equal((await call('/api/auth/login', { body: named })).status, 200);
    for (const [path, username] of [['/api/auth/register', `${me.username}y`], ['/api/auth/login', me.username]]) {
      const answer = await call(path, { body: { username, password: `${longest}п` } });
      assert.deepEqual([answer.status, answer.json.error], [400, TOO_LONG], path);
    }
  });

  test('passwords are kept only as scrypt hashes', async () => {
    const me = await account();
    const stored = server.store.users.get(me.id);
    assert.doesNotMatch(JSON.stringify(stored), /password-123/);
    assert.match(stored.passwordHash, /^[0-9a-f]{32}:[0-9a-f]{64}$/);
  });

  test('every endpoint but sign-in needs a valid token', async () => {
    for (const [path, body] of [['/api/bootstrap'], ['/api/users?q=a'], ['/api/presence', { mode: 'away' }],
      ['/api/contacts/request', { userId: 'x' }], ['/api/direct/x', {}]]) {
      for (const token of [undefined, 'forged']) {
        const answer = await call(path, { token, body });
        assert.equal(answer.status, 401, path);
        assert.equal(answer.json.error, 'Требуется вход');
      }
    }
  });

  test('CORS is answered for the application origin only', async () => {
    const preflight = await call('/api/bootstrap', { method: 'OPTIONS', headers: { origin: 'quorvane://localhost' } });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), 'quorvane://localhost');
    assert.match(preflight.headers.get('access-control-allow-headers'), /Authorization/);
    const other = await call('/api/bootstrap', { method: 'OPTIONS', headers: { origin: 'http://evil.example' } });
    assert.equal(other.headers.get('access-control-allow-origin'), null);
  });

  test('presence, search, contacts and direct conversations enforce their rules', async () => {
    const ann = await account();
    const bob = await account();
    assert.equal((await call('/api/presence', { token: ann.token, body: { mode: 'busy' } })).status, 400);
    assert.equal((await call('/api/presence', { token: ann.token, body: { mode: 'away' } })).status, 200);
    assert.equal((await call('/api/bootstrap', { token: ann.token })).json.ownPresence, 'away');

    const found = await call(`/api/users?q=${encodeURIComponent(bob.username)}`, { token: ann.token });
    assert.deepEqual(found.json.users, [{ id: bob.id, username: bob.username }]);

    assert.equal((await call('/api/contacts/request', { token: ann.token, body: { userId: ann.id } })).status, 400);
    assert.equal((await call('/api/direct/' + bob.id, { token: ann.token, body: {} })).status, 403);
    assert.equal((await call('/api/contacts/request', { token: ann.token, body: { userId: bob.id } })).status, 200);
    // Only the side that received the request may accept it.
    assert.equal((await call('/api/contacts/accept', { token: ann.token, body: { userId: bob.id } })).status, 404);
    assert.equal((await call('/api/contacts/accept', { token: bob.token, body: { userId: ann.id } })).status, 200);
    const contact = (await call('/api/bootstrap', { token: bob.token })).json.contacts[0];
    assert.equal(contact.id, ann.id);
    assert.equal(contact.status, 'accepted');
    assert.equal(contact.requested_by, ann.id);

    const direct = await call('/api/direct/' + bob.id, { token: ann.token, body: {} });
    const again = await call('/api/direct/' + ann.id, { token: bob.token, body: {} });
    assert.equal(direct.json.id, again.json.id);
    const sent = await call(`/api/direct/${direct.json.id}/messages`, { token: bob.token, body: { body: '  привет  ' } });
    assert.equal(sent.json.message.body, 'привет');
    assert.equal(sent.json.message.call_id, direct.json.id);
    assert.equal((await call(`/api/direct/${direct.json.id}/messages`, { token: bob.token, body: { body: '   ' } })).status, 400);
    const history = await call(`/api/direct/${direct.json.id}/messages`, { token: ann.token });
    assert.deepEqual(history.json.messages, [sent.json.message]);
    const stranger = await account();
    assert.equal((await call(`/api/direct/${direct.json.id}/messages`, { token: stranger.token })).status, 404);
  });

  test('the built client is served and paths cannot leave it', async () => {
    const page = await fetch(`${server.url}/`);
    assert.equal(page.status, 200);
    const outside = await fetch(`${server.url}/%2e%2e/%2e%2e/package.json`);
    assert.doesNotMatch(await outside.text(), /"workspaces"/);
  });
});

describe('development server: realtime', () => {
  test('ping is answered with the same number; a bad token is refused', async () => {
    const me = await account();
    const session = await client(me.token);
    session.send({ type: 'ping', sent: 1234.5678901234 });
    assert.equal((await session.next('pong')).sent, 1234.5678901234);
    session.ws.close();

    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws`);
    const frames = [];
    ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
    await new Promise((resolve) => ws.once('open', resolve));
    ws.send(JSON.stringify({ type: 'auth', token: 'forged', device: 'web' }));
    const code = await new Promise((resolve) => ws.once('close', resolve));
    assert.equal(code, 1008);
    assert.equal(frames[0].type, 'error');
  });

  test('a page of another origin cannot open the socket', async () => {
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws`, { origin: 'http://evil.example' });
    const failed = await new Promise((resolve) => { ws.once('open', () => resolve(false)); ws.once('error', () => resolve(true)); });
    assert.equal(failed, true);
  });

  test('the same account connecting again closes the older socket with 4001', async () => {
    const me = await account();
    const first = await client(me.token);
    const second = await client(me.token);
    assert.equal(await first.closed, 4001);
    second.send({ type: 'ping', sent: 1 });
    await second.next('pong');
    second.ws.close();
  });

  for (const firstCloses of [false, true]) {
    test(`a sign-in whose session was ${firstCloses ? 'closed before' : 'open when'} a newer one came never takes the account back: its auth gets 4001`, async () => {
      const me = await account();
      const first = await client(me.token);
      const { json: { token: newer } } = await call('/api/auth/login', { body: { username: me.username, password: 'password-123' } });
      if (firstCloses) {
        first.ws.close();
        await first.closed;
      }
      const second = await client(newer);
      assert.equal(await first.closed, firstCloses ? 1005 : 4001);
      const stale = await client(null);
      stale.send({ type: 'auth', token: me.token, device: 'web' });
      assert.equal(await Promise.race([stale.closed, stale.next('auth.ok').then(() => 'auth.ok')]), 4001);
      assert.deepEqual(stale.frames, []);
      second.send({ type: 'ping', sent: 2 });
      await second.next('pong');
      // The newer sign-in comes back after a loss of its own.
      second.ws.close();
      await second.closed;
      (await client(newer)).ws.close();
    });
  }

  test('contacts hear presence and contact changes', async () => {
    const ann = await account();
    const bob = await account();
    const annSession = await client(ann.token);
    await call('/api/contacts/request', { token: bob.token, body: { userId: ann.id } });
    await annSession.next('contacts.changed');
    await call('/api/contacts/accept', { token: ann.token, body: { userId: bob.id } });
    await annSession.next('contacts.changed');
    const bobSession = await client(bob.token, 'linux');
    assert.equal((await annSession.next('contact.presence', (f) => f.userId === bob.id)).presence, 'online');
    await call('/api/presence', { token: bob.token, body: { mode: 'invisible' } });
    assert.equal((await annSession.next('contact.presence', (f) => f.userId === bob.id)).presence, 'offline');
    await call('/api/presence', { token: bob.token, body: { mode: 'dnd' } });
    assert.equal((await annSession.next('contact.presence', (f) => f.userId === bob.id)).presence, 'dnd');
    bobSession.ws.close();
    assert.equal((await annSession.next('contact.presence', (f) => f.userId === bob.id)).presence, 'reconnecting');
    const gone = await annSession.next('contact.presence', (f) => f.userId === bob.id);
    assert.equal(gone.presence, 'offline');
    assert.ok(!Number.isNaN(Date.parse(gone.last_seen)));
    annSession.ws.close();
  });

  test('an invisible user coming and going changes nobody\'s view of him', async () => {
    const [ann, bob, carol] = [await account(), await account(), await account()];
    for (const other of [bob, carol]) await helpers.befriend(server, ann, other);
    const annSession = await client(ann.token);
    const about = (who) => (f) => f.userId === who.id;
    let bobSession = await client(bob.token);
    await annSession.next('contact.presence', about(bob));
    await call('/api/presence', { token: bob.token, body: { mode: 'invisible' } });
    const hidden = await annSession.next('contact.presence', about(bob));
    assert.equal(hidden.presence, 'offline');
    const seen = () => call('/api/bootstrap', { token: ann.token }).then(({ json }) => json.contacts.find((c) => c.id === bob.id));
    const before = await seen();
    assert.deepEqual([before.presence, before.last_seen], ['offline', hidden.last_seen]);

    bobSession.ws.close();
    await bobSession.closed;
    bobSession = await client(bob.token);
    bobSession.ws.close();
    await bobSession.closed;
    // Carol leaves after him, with the same grace: her going offline comes after any of his.
    const carolSession = await client(carol.token);
    await annSession.next('contact.presence', about(carol));
    carolSession.ws.close();
    assert.equal((await annSession.next('contact.presence', about(carol))).presence, 'reconnecting');
    assert.equal((await annSession.next('contact.presence', about(carol))).presence, 'offline');
    assert.deepEqual(annSession.frames.filter((f) => f.type === 'contact.presence' && f.userId === bob.id), []);
    const after = await seen();
    assert.deepEqual([after.presence, after.last_seen], ['offline', before.last_seen]);

    bobSession = await client(bob.token);
    await call('/api/presence', { token: bob.token, body: { mode: 'online' } });
    assert.equal((await annSession.next('contact.presence', about(bob))).presence, 'online');
    bobSession.ws.close();
    annSession.ws.close();
  });

  test('voice rooms, text subscription, chat and history, only for members', async () => {
    const ann = await account();
    const bob = await account();
    const eve = await account();
    const annSession = await client(ann.token);
    const { json: created } = await call('/api/communities', { token: ann.token, body: { name: 'Команда' } });
    await annSession.next('workspace.changed');
    const { json: invite } = await call(`/api/communities/${created.id}/invite`, { token: ann.token, body: {} });
    assert.equal((await call(`/api/communities/${created.id}/invite`, { token: eve.token, body: {} })).status, 404);
    await call('/api/communities/join', { token: bob.token, body: { code: invite.code } });
    await annSession.next('workspace.changed');
    const rooms = (await call('/api/bootstrap', { token: bob.token })).json.rooms;
    const voice = rooms.find((room) => room.kind === 'voice');
    const text = rooms.find((room) => room.kind === 'text');
    const bobSession = await client(bob.token, 'windows');
    const eveSession = await client(eve.token);

    annSession.send({ type: 'room.join', roomId: voice.id });
    assert.deepEqual((await annSession.next('room.joined')).peers, []);
    bobSession.send({ type: 'room.join', roomId: voice.id });
    const joined = await bobSession.next('room.joined');
    assert.deepEqual(joined.peers, [{ id: ann.id, username: ann.username, avatar_version: '', device: 'web' }]);
    assert.equal((await annSession.next('room.peer_joined')).peer.id, bob.id);
    const presence = await annSession.next('room.presence', (f) => f.peers.length === 2);
    assert.deepEqual(presence.peers.map((p) => p.device).sort(), ['web', 'windows']);

    eveSession.send({ type: 'room.join', roomId: voice.id });
    assert.equal((await eveSession.next('error')).message, 'Голосовой канал недоступен');
    eveSession.send({ type: 'text.subscribe', roomId: text.id });
    await eveSession.next('error');

    bobSession.send({ type: 'chat.send', body: 'в голосовом' });
    assert.equal((await annSession.next('chat.message')).message.room_id, voice.id);
    annSession.send({ type: 'room.join', roomId: voice.id });
    const voiceHistory = await annSession.next('chat.history', (f) => f.roomId === voice.id && f.messages.length > 0);
    assert.deepEqual(voiceHistory.messages.map((m) => m.body), ['в голосовом']);
    annSession.send({ type: 'text.subscribe', roomId: text.id });
    const textHistory = await annSession.next('chat.history', (f) => f.roomId === text.id);
    assert.deepEqual(textHistory.messages, []);
    annSession.send({ type: 'chat.send', body: 'в тексте', roomId: text.id });
    const posted = (await annSession.next('chat.message')).message;
    assert.equal(posted.room_id, text.id);
    assert.equal(posted.username, ann.username);
    annSession.send({ type: 'chat.send', body: 'x', roomId: 'no-such-room' });
    assert.equal((await annSession.next('error')).message, 'Канал недоступен');

    bobSession.send({ type: 'room.leave' });
    assert.equal((await annSession.next('room.peer_left')).peerId, bob.id);
    for (const session of [annSession, bobSession, eveSession]) session.ws.close();
  });
});

describe('development server: signalling', () => {
  /** Two members of one community's voice room, and an outsider with a socket of its own. */
  async function voiceRoom() {
    const ann = await account();
    const bob = await account();
    const eve = await account();
    const { json: created } = await call('/api/communities', { token: ann.token, body: { name: 'Сигналы' } });
    const { json: invite } = await call(`/api/communities/${created.id}/invite`, { token: ann.token, body: {} });
    await call('/api/communities/join', { token: bob.token, body: { code: invite.code } });
    const voice = (await call('/api/bootstrap', { token: bob.token })).json.rooms.find((room) => room.kind === 'voice');
    const sessions = { ann: await client(ann.token), bob: await client(bob.token), eve: await client(eve.token) };
    sessions.ann.send({ type: 'room.join', roomId: voice.id });
    await sessions.ann.next('room.joined');
    sessions.bob.send({ type: 'room.join', roomId: voice.id });
    await sessions.bob.next('room.joined');
    return { ann, bob, eve, voice, sessions };
  }

  for (const [name, data] of [
    ['no member', {}],
    ['two members', { description: { type: 'offer', sdp: 'v=0' }, candidate: {} }],
    ['a rollback', { description: { type: 'rollback', sdp: '' } }],
    ['a description without SDP text', { description: { type: 'answer', sdp: 5 } }],
    ['a candidate that is no object', { candidate: 'candidate:1' }],
    ['an unknown member', { hello: {} }],
    ['data that is a list', [{ candidate: {} }]],
  ]) {
    test(`${name}: an error, and nothing is relayed`, async () => {
      const { bob, sessions } = await voiceRoom();
      sessions.ann.send({ type: 'rtc.signal', to: bob.id, data });
      assert.equal((await sessions.ann.next('error')).message, 'Некорректный сигнал');
      sessions.ann.send({ type: 'rtc.signal', to: bob.id, data: { candidate: { candidate: 'last' } } });
      const relayed = await sessions.bob.next('rtc.signal');
      assert.deepEqual(relayed.data, { candidate: { candidate: 'last' } });
      for (const session of Object.values(sessions)) session.ws.close();
    });
  }

  test('signals pass only between members of one room; a replacing connection leaves before it joins', async () => {
    const { ann, bob, eve, voice, sessions } = await voiceRoom();
    const offer = { description: { type: 'offer', sdp: 'v=0' } };
    sessions.eve.send({ type: 'rtc.signal', to: bob.id, data: offer });
    sessions.bob.send({ type: 'rtc.signal', to: eve.id, data: offer });
    sessions.ann.send({ type: 'rtc.signal', to: bob.id, data: offer });
    assert.deepEqual(await sessions.bob.next('rtc.signal'), { type: 'rtc.signal', from: ann.id, data: offer });
    assert.equal(sessions.eve.frames.some((frame) => frame.type === 'rtc.signal'), false);

    const order = [];
    sessions.bob.ws.on('message', (data) => {
      const { type } = JSON.parse(data.toString());
      if (type === 'room.peer_left' || type === 'room.peer_joined') order.push(type);
    });
    const again = await client(ann.token);
    again.send({ type: 'room.join', roomId: voice.id });
    await sessions.bob.next('room.peer_joined');
    assert.deepEqual(order, ['room.peer_left', 'room.peer_joined']);
    for (const session of [...Object.values(sessions), again]) session.ws.close();
  });
});

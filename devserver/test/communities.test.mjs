// Communities, their rights and group calls on the development server: forged requests
// change nothing, bodies are checked, and losing access takes a member out of its rooms.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as helpers from './helpers.mjs';

let server;
let clock = Date.parse('2026-03-01T00:00:00Z');

before(async () => { server = await helpers.startServer({ now: () => clock }); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const post = (who, path, body = {}) => call(path, { token: who.token, body });
const bootstrap = (who) => helpers.bootstrap(server, who);
const DAY = 24 * 60 * 60 * 1000;

/** A community of a fresh owner with a member; answers its rooms too. */
async function community() {
  const owner = await helpers.account(server);
  const member = await helpers.account(server);
  const { json: { id } } = await post(owner, '/api/communities', { name: '  Клуб  ' });
  const { json: { code } } = await post(owner, `/api/communities/${id}/invite`);
  assert.equal((await post(member, '/api/communities/join', { code: ` ${code}\t` })).json.id, id);
  const rooms = (await bootstrap(owner)).rooms.filter((room) => room.community_id === id);
  return { owner, member, id, code, text: rooms.find((r) => r.kind === 'text'), voice: rooms.find((r) => r.kind === 'voice') };
}

const befriend = (a, b) => helpers.befriend(server, a, b);

/** `who`'s socket subscribed to the text room, and `say`, which sends there and waits for the echo. */
async function writer(who, room) {
  const author = await helpers.client(server, who.token);
  author.send({ type: 'text.subscribe', roomId: room.id });
  await author.next('chat.history');
  /** @param {string} body */
  const say = async (body) => {
    author.send({ type: 'chat.send', roomId: room.id, body });
    await author.next('chat.message', (f) => f.message.body === body);
  };
  return { author, say };
}

const snapshot = (id) => JSON.stringify([...server.store.communities.get(id)?.roles ?? []])
  + JSON.stringify(server.store.communities.get(id), (_key, value) => (value instanceof Map || value instanceof Set ? [...value] : value))
  + JSON.stringify([...server.store.rooms.values()].filter((room) => room.community_id === id));

describe('communities: rights', () => {
  test('a member\'s forged requests are refused with 403 and change nothing', async () => {
    const { owner, member, id, text } = await community();
    const stranger = await helpers.account(server);
    await post(owner, `/api/communities/${id}/role-save`, { name: 'Модератор', color: '#112233', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false });
    const before = snapshot(id);
    const forged = [
      [`/api/communities/${id}/rename`, { name: 'Захвачен' }],
      [`/api/communities/${id}/role-save`, { name: 'Я', color: '#000000', manage_channels: true, invite_members: true, kick_members: true, rename_server: true, manage_messages: true }],
      [`/api/communities/${id}/role`, { userId: member.id, role: 'admin' }],
      [`/api/communities/${id}/kick`, { userId: owner.id }],
      [`/api/communities/${id}/channels`, { name: 'мой', kind: 'text' }],
      [`/api/channels/${text.id}/rename`, { name: 'мой', kind: 'text' }],
      [`/api/channels/${text.id}/delete`, {}],
      [`/api/communities/${id}/delete`, {}],
      [`/api/communities/${id}/invite`, {}],
    ];
    for (const [path, body] of forged) {
      const answer = await post(member, path, body);
      assert.equal(answer.status, 403, path);
      assert.equal(typeof answer.json.error, 'string');
      const outside = await post(stranger, path, body);
      assert.equal(outside.status, 404, `${path} by a stranger`);
    }
    assert.equal(snapshot(id), before);
  });

  test('only the owner saves, deletes and assigns roles, so an admin cannot give himself rights', async () => {
    const { owner, member, id, code } = await community();
    const admin = await helpers.account(server);
    const stranger = await helpers.account(server);
    await post(admin, '/api/communities/join', { code });
    await post(owner, `/api/communities/${id}/role`, { userId: admin.id, role: 'admin' });
    const every = { manage_channels: true, invite_members: true, kick_members: true, rename_server: true, manage_messages: true };
    await post(owner, `/api/communities/${id}/role-save`, { name: 'Совет', color: '#112233', ...every });
    const [roleId] = server.store.communities.get(id).roles.keys();
    await post(owner, `/api/communities/${id}/role-assign`, { userId: owner.id, roleId });
    const before = snapshot(id);
    const routes = [
      ['a new role with every right', 'role-save', () => ({ name: 'Всё', color: '#000000', ...every })],
      ['an edit of a role', 'role-save', () => ({ id: roleId, name: 'Моя', color: '#000000', ...every })],
      ['a deletion of the owner\'s role', 'role-delete', () => ({ id: roleId })],
      ['a role for oneself', 'role-assign', (who) => ({ userId: who.id, roleId })],
      ['the role taken from the owner', 'role-assign', () => ({ userId: owner.id, roleId: null })],
    ];
    for (const [what, route, body] of routes) {
      for (const [who, name, status] of [[admin, 'an admin', 403], [member, 'a member', 403], [stranger, 'a stranger', 404]]) {
        const answer = await post(who, `/api/communities/${id}/${route}`, body(who));
        assert.equal(answer.status, status, `${what} by ${name}`);
        assert.equal(answer.json.error, status === 403 ? 'Нет права управлять ролями' : 'Сервер не найден', `${what} by ${name}`);
      }
    }
    assert.equal(snapshot(id), before);
    assert.equal((await post(admin, `/api/communities/${id}/rename`, { name: 'Захвачен' })).status, 403);

    for (const [route, body] of [
      ['role-save', { id: roleId, name: 'Совет', color: '#445566', ...every }],
      ['role-assign', { userId: admin.id, roleId }],
      ['role-assign', { userId: admin.id, roleId: null }],
      ['role-save', { name: 'Гость', color: '#778899', ...every }],
      ['role-delete', { id: roleId }],
    ]) assert.equal((await post(owner, `/api/communities/${id}/${route}`, body)).status, 200, `${route} by the owner`);
    assert.deepEqual([...server.store.communities.get(id).roles.values()].map((role) => role.name), ['Гость']);
  });

  test('malformed bodies are refused with 400 or 404 and store nothing', async () => {
    const { owner, member, id, voice } = await community();
    const other = await community();
    await post(other.owner, `/api/communities/${other.id}/role-save`, { name: 'Чужая', color: '#123456', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false });
    const foreignRole = [...server.store.communities.get(other.id).roles.keys()][0];
    const role = { name: 'Роль', color: '#55d8bf', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false };
    const before = snapshot(id);
    const cases = [
      [`/api/communities/${id}/role-save`, { ...role, owner: true }, 400],
      [`/api/communities/${id}/role-save`, { ...role, id: foreignRole }, 404],
      [`/api/communities/${id}/role-save`, { ...role, color: 'url(x)' }, 400],
      [`/api/communities/${id}/role-save`, { ...role, kick_members: 'yes' }, 400],
      [`/api/communities/${id}/role-save`, { ...role, name: 'р'.repeat(61) }, 400],
      [`/api/communities/${id}/channels`, { name: 'сцена', kind: 'stage' }, 400],
      [`/api/communities/${id}/channels`, { name: 'к'.repeat(61), kind: 'text' }, 400],
      [`/api/communities/${id}/channels`, { name: '   ', kind: 'text' }, 400],
      [`/api/channels/${voice.id}/rename`, { name: 'текст', kind: 'text' }, 400],
      [`/api/communities/${id}/rename`, { name: 'н'.repeat(61) }, 400],
      [`/api/communities/${id}/role-assign`, { userId: member.id, roleId: foreignRole }, 404],
      [`/api/communities/${id}/kick`, { userId: owner.id }, 403],
      [`/api/communities/${id}/kick`, { userId: 'nobody' }, 404],
      [`/api/communities/${id}/notifications`, { mode: 'loud', muted: false }, 400],
      [`/api/communities/${id}/leave`, {}, 400],
    ];
    for (const [path, body, status] of cases) {
      const answer = await post(owner, path, body);
      assert.equal(answer.status, status, `${path} ${JSON.stringify(body)}`);
      assert.equal(typeof answer.json.error, 'string');
    }
    assert.equal((await post(owner, '/api/communities', { name: 'с'.repeat(61) })).status, 400);
    assert.equal(snapshot(id), before);
  });

  test('the record carries the additional role\'s flags and name; the base role its own', async () => {
    const { owner, member, id } = await community();
    await post(owner, `/api/communities/${id}/role-save`, { name: 'Вышибала', color: '#aa0000', manage_channels: false, invite_members: false, kick_members: true, rename_server: false, manage_messages: false });
    const [roleId] = server.store.communities.get(id).roles.keys();
    assert.equal((await post(owner, `/api/communities/${id}/role-assign`, { userId: member.id, roleId })).status, 200);
    const mine = (await bootstrap(member)).communities.find((c) => c.id === id);
    assert.deepEqual(
      [mine.role, mine.role_name, mine.kick_members, mine.manage_channels, mine.rename_server],
      ['member', 'Вышибала', true, false, false],
    );
    const owned = (await bootstrap(owner)).communities.find((c) => c.id === id);
    assert.deepEqual([owned.role, owned.role_name, owned.kick_members, owned.name], ['owner', '', false, 'Клуб']);
    const { members } = (await call(`/api/communities/${id}/members`, { token: member.token })).json;
    assert.deepEqual(members.find((m) => m.id === member.id).role_color, '#aa0000');
  });

  test('kicking: a member with the right removes members, admins only the owner', async () => {
    const { owner, member, id, code } = await community();
    const admin = await helpers.account(server);
    const third = await helpers.account(server);
    for (const who of [admin, third]) await post(who, '/api/communities/join', { code });
    await post(owner, `/api/communities/${id}/role`, { userId: admin.id, role: 'admin' });
    await post(owner, `/api/communities/${id}/role-save`, { name: 'К', color: '#010203', manage_channels: false, invite_members: false, kick_members: true, rename_server: false, manage_messages: false });
    const [roleId] = server.store.communities.get(id).roles.keys();
    await post(owner, `/api/communities/${id}/role-assign`, { userId: member.id, roleId });
    assert.equal((await post(member, `/api/communities/${id}/kick`, { userId: admin.id })).status, 403);
    assert.equal((await post(member, `/api/communities/${id}/kick`, { userId: member.id })).status, 400);
    assert.equal((await post(member, `/api/communities/${id}/kick`, { userId: third.id })).status, 200);
    assert.equal((await post(owner, `/api/communities/${id}/kick`, { userId: admin.id })).status, 200);
    assert.deepEqual([...server.store.communities.get(id).members.keys()].sort(), [owner.id, member.id].sort());
  });

  test('invitations last seven days', async () => {
    const { owner, id } = await community();
    const late = await helpers.account(server);
    const { json: { code } } = await post(owner, `/api/communities/${id}/invite`);
    clock += 7 * DAY - 1;
    assert.equal((await post(late, '/api/communities/join', { code })).status, 200);
    const { json: { code: second } } = await post(owner, `/api/communities/${id}/invite`);
    clock += 7 * DAY;
    const expired = await post(await helpers.account(server), '/api/communities/join', { code: second });
    assert.equal(expired.status, 404);
  });
});

describe('communities: losing access', () => {
  test('a deleted channel, a kick and a leave take the member out of voice and text rooms', async () => {
    const { owner, member, id, text, voice } = await community();
    const ws = await helpers.client(server, member.token);
    ws.send({ type: 'room.join', roomId: voice.id });
    await ws.next('room.joined');
    ws.send({ type: 'text.subscribe', roomId: text.id });
    await ws.next('chat.history', (f) => f.roomId === text.id);
    await post(owner, `/api/channels/${voice.id}/delete`);
    assert.deepEqual(await ws.next('room.removed'), { type: 'room.removed', roomId: voice.id });
    await ws.next('workspace.changed');
    await post(owner, `/api/communities/${id}/kick`, { userId: member.id });
    assert.deepEqual(await ws.next('text.removed'), { type: 'text.removed' });
    assert.equal((await bootstrap(member)).communities.some((c) => c.id === id), false);
    ws.ws.close();
  });

  test('chat notifies the other members, by their settings', async () => {
    const { owner, member, id, text } = await community();
    const { author, say } = await writer(owner, text);
    const reader = await helpers.client(server, member.token);
    await say('просто так');
    await say(`эй @${member.username.toUpperCase()}`);
    const first = await reader.next('community.notification');
    assert.deepEqual([first.communityId, first.roomId, first.roomName, first.message.body], [id, text.id, 'общий', `эй @${member.username.toUpperCase()}`]);
    await post(member, `/api/communities/${id}/notifications`, { mode: 'all', muted: true });
    await say('тихо');
    await post(member, `/api/communities/${id}/notifications`, { mode: 'all', muted: false });
    await say('громко');
    assert.equal((await reader.next('community.notification')).message.body, 'громко');
    assert.equal(reader.frames.filter((f) => f.type === 'community.notification').length, 0);
    const record = (await bootstrap(member)).communities.find((c) => c.id === id);
    assert.deepEqual([record.notification_mode, record.muted], ['all', false]);
    author.ws.close();
    reader.ws.close();
  });
});

describe('communities: mentions', () => {
  test('a member subscribed to the room is told too: the subscription is not what the page shows', async () => {
    const { owner, member, text } = await community();
    const { author, say } = await writer(owner, text);
    const reader = await helpers.client(server, member.token);
    reader.send({ type: 'text.subscribe', roomId: text.id });
    await reader.next('chat.history', (f) => f.roomId === text.id);
    await say(`@${member.username}, посмотри`);
    const told = await reader.next('community.notification');
    assert.deepEqual([told.roomId, told.message.body], [text.id, `@${member.username}, посмотри`]);
    author.ws.close();
    reader.ws.close();
  });

  /**
   * What each of `names`, members of a new community who show another room, hears of the
   * messages `sent` there: the bodies of their notifications.
   */
  async function heardBy(names, sent) {
    const { owner, text, code } = await community();
    const readers = {};
    for (const name of names) {
      const who = await helpers.account(server, name);
      await post(who, '/api/communities/join', { code });
      readers[name] = await helpers.client(server, who.token);
    }
    const { author, say } = await writer(owner, text);
    for (const body of sent) await say(body);
    // The last message names everyone, so every reader has heard all it was going to.
    const last = names.map((name) => `@${name}`).join(' ');
    await say(last);
    const heard = {};
    for (const name of names) {
      await readers[name].next('community.notification', (f) => f.message.body === last);
      heard[name] = readers[name].frames.filter((f) => f.type === 'community.notification').map((f) => f.message.body);
    }
    for (const socket of [author, ...Object.values(readers)]) socket.ws.close();
    return heard;
  }

  test('a mention notifies the name it spells out, not every name it begins with', async () => {
    const tag = process.pid % 1000;
    const names = [`ivan${tag}`, `ivan${tag}ov`, `Иван${tag}`, `Иван${tag} Петров`];
    const sent = [
      `@IVAN${tag}OV привет`, `@ivan${tag}, и ты`, `@Иван${tag} Петров, здравствуйте`,
      `@иван${tag}: а вы?`, `@ivan${tag}_x и @ivan${tag}ov2 — не вы`,
    ];
    assert.deepEqual(await heardBy(names, sent), {
      [`ivan${tag}`]: [`@ivan${tag}, и ты`],
      [`ivan${tag}ov`]: [`@IVAN${tag}OV привет`],
      [`Иван${tag}`]: [`@иван${tag}: а вы?`],
      [`Иван${tag} Петров`]: [`@Иван${tag} Петров, здравствуйте`],
    });
  });

  test('a mention spelled with other spaces or look-alike letters, and one of names of "@", finds its name', async () => {
    const tag = process.pid % 1000;
    const names = [`@@${tag}`, `@@${tag}@@`, `Олег${tag}`, `Анна${tag} Ли`];
    const sent = [
      // The third with a Latin O, the fourth with a no-break space.
      `@@@${tag} и ты`, `@@@${tag}@@!`, `@Oлег${tag}, привет`, `@Анна${tag}\u00A0Ли!`,
      // No one: "@" alone, a name going on, a name without its "@".
      '@'.repeat(12), `@@@${tag}x @@${tag}@`,
    ];
    assert.deepEqual(await heardBy(names, sent), {
      [names[0]]: [sent[0]], [names[1]]: [sent[1]], [names[2]]: [sent[2]], [names[3]]: [sent[3]],
    });
  });
});

describe('group calls', () => {
  test('a call of accepted contacts has one voice room; the owner deletes, others leave', async () => {
    const [ann, bob, cat] = [await helpers.account(server), await helpers.account(server), await helpers.account(server)];
    await befriend(ann, bob);
    await befriend(ann, cat);
    const { json: { id } } = await post(ann, '/api/calls', { participantIds: [bob.id, cat.id] });
    const seen = await bootstrap(bob);
    const info = seen.calls.find((c) => c.id === id);
    assert.deepEqual([info.kind, info.owner_id, info.participants.map((p) => p.id)], ['group', ann.id, [ann.id, bob.id, cat.id]]);
    const room = seen.rooms.find((r) => r.call_id === id);
    assert.equal(room.kind, 'voice');
    const socket = await helpers.client(server, bob.token);
    socket.send({ type: 'room.join', roomId: room.id });
    await socket.next('room.joined');
    assert.equal((await post(bob, `/api/calls/${id}/delete`)).status, 403);
    assert.equal((await post(bob, `/api/calls/${id}/leave`)).status, 200);
    assert.deepEqual(await socket.next('room.removed'), { type: 'room.removed', roomId: room.id });
    assert.equal((await bootstrap(bob)).calls.length, 0);
    assert.equal((await post(ann, `/api/calls/${id}/delete`)).status, 200);
    assert.equal((await bootstrap(cat)).rooms.some((r) => r.call_id === id), false);
    socket.ws.close();
  });

  test('refused calls store nothing', async () => {
    const ann = await helpers.account(server);
    const stranger = await helpers.account(server);
    const friends = [];
    for (let i = 0; i < 12; i += 1) {
      const friend = await helpers.account(server);
      await befriend(ann, friend);
      friends.push(friend.id);
    }
    const count = server.store.groupCalls.size;
    for (const [participantIds, status] of [[friends, 400], [[stranger.id], 403], [[friends[0], friends[0]], 400], ['x', 400], [['nobody'], 404]]) {
      const answer = await post(ann, '/api/calls', { participantIds });
      assert.equal(answer.status, status, JSON.stringify(participantIds));
      assert.equal(typeof answer.json.error, 'string');
    }
    assert.equal(server.store.groupCalls.size, count);
    assert.equal((await post(ann, '/api/calls', { participantIds: friends.slice(0, 11) })).status, 200);
    assert.equal((await post(ann, '/api/calls', { participantIds: [] })).status, 200);
  });
});

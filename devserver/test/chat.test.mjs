// Pins and deletion on the development server: who may do what in each kind of conversation,
// the per-user pin cap, what a deletion leaves behind, and the terms text is served for.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as helpers from './helpers.mjs';

let server;
let clock = Date.parse('2026-03-01T00:00:00Z');
const DAY = 24 * 60 * 60 * 1000;

before(async () => { server = await helpers.startServer({ now: () => clock }); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const post = (who, path, body = {}) => call(path, { token: who.token, body });
const bootstrap = (who) => helpers.bootstrap(server, who);

const befriend = (a, b) => helpers.befriend(server, a, b);

/** A community with an owner and a plain member, both subscribed to its text channel. */
async function channel() {
  const owner = await helpers.account(server);
  const member = await helpers.account(server);
  const { json: { id } } = await post(owner, '/api/communities', { name: 'Клуб' });
  const { json: { code } } = await post(owner, `/api/communities/${id}/invite`);
  await post(member, '/api/communities/join', { code });
  const room = (await bootstrap(owner)).rooms.find((r) => r.community_id === id && r.kind === 'text');
  const sockets = {};
  for (const [name, who] of [['owner', owner], ['member', member]]) {
    sockets[name] = await helpers.client(server, who.token);
    sockets[name].send({ type: 'text.subscribe', roomId: room.id });
    await sockets[name].next('chat.history');
  }
  /** Sends as one side and answers the stored message once it is echoed back. */
  const say = async (name, body) => {
    sockets[name].send({ type: 'chat.send', roomId: room.id, body });
    return (await sockets[name].next('chat.message', (frame) => frame.message.body === body)).message;
  };
  const close = () => { for (const socket of Object.values(sockets)) socket.ws.close(); };
  return { owner, member, room, prefix: `/api/chat/room/${encodeURIComponent(room.id)}/`, say, sockets, close };
}

/** Two friends' conversation with one message of each. */
async function conversation() {
  const ann = await helpers.account(server);
  const bob = await helpers.account(server);
  await befriend(ann, bob);
  const { json: { id } } = await post(ann, `/api/direct/${bob.id}`);
  const annMessage = (await post(ann, `/api/direct/${id}/messages`, { body: 'от Анны' })).json.message;
  const bobMessage = (await post(bob, `/api/direct/${id}/messages`, { body: 'от Боба' })).json.message;
  return { ann, bob, id, prefix: `/api/chat/direct/${id}/`, annMessage, bobMessage };
}

describe('chat: rights by conversation', () => {
  const rows = [
    // who acts, whose message, action, status
    ['member', 'owner', 'pin', 403],
    ['member', 'owner', 'delete', 403],
    ['member', 'member', 'pin', 200],
    ['member', 'member', 'delete', 200],
    ['owner', 'member', 'pin', 200],
    ['owner', 'member', 'delete', 200],
  ];
  for (const [actor, author, action, status] of rows) {
    test(`community room: ${actor} ${action}s ${author}'s message → ${status}`, async () => {
      const chat = await channel();
      const message = await chat.say(author, `${actor}-${action}-${author}`);
      const answer = await post(chat[actor], chat.prefix + action, { messageId: message.id, message });
      assert.equal(answer.status, status, JSON.stringify(answer.json));
      if (status === 403) assert.equal(answer.json.error, 'Недостаточно прав');
      chat.close();
    });
  }

  test('the messages right of an additional role lets a member moderate; unpin of another\'s pin needs it', async () => {
    const chat = await channel();
    const message = await chat.say('owner', 'правила');
    assert.equal((await post(chat.owner, chat.prefix + 'pin', { messageId: message.id })).status, 200);
    assert.equal((await post(chat.member, chat.prefix + 'unpin', { messageId: message.id })).status, 403);
    const communityId = chat.room.community_id;
    await post(chat.owner, `/api/communities/${communityId}/role-save`, {
      name: 'Модератор', color: '#112233', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: true,
    });
    const [roleId] = server.store.communities.get(communityId).roles.keys();
    assert.equal((await post(chat.owner, `/api/communities/${communityId}/role-assign`, { userId: chat.member.id, roleId })).status, 200);
    assert.equal((await post(chat.member, chat.prefix + 'unpin', { messageId: message.id })).status, 200);
    chat.close();
  });

  test('direct: either side pins and unpins anything, deletes only its own', async () => {
    const { ann, bob, prefix, annMessage, bobMessage } = await conversation();
    assert.equal((await post(bob, prefix + 'pin', { messageId: annMessage.id })).status, 200);
    assert.equal((await post(ann, prefix + 'unpin', { messageId: annMessage.id })).status, 200);
    assert.equal((await post(bob, prefix + 'delete', { messageId: annMessage.id })).status, 403);
    assert.equal((await post(bob, prefix + 'delete', { messageId: bobMessage.id })).status, 200);
  });

  test('a stranger gets 404 for every call of a scope it does not see', async () => {
    const { prefix, annMessage } = await conversation();
    const stranger = await helpers.account(server);
    for (const [path, body] of [['pins', undefined], ['pin', { messageId: annMessage.id }], ['delete', { messageId: annMessage.id }]]) {
      const answer = await call(prefix + path, { token: stranger.token, body });
      assert.deepEqual([answer.status, typeof answer.json.error], [404, 'string'], path);
    }
  });
});

describe('chat: pins and deletion', () => {
  test('the pin is made from the stored message, never from the body\'s copy', async () => {
    const { ann, prefix, annMessage } = await conversation();
    await post(ann, prefix + 'pin', { messageId: annMessage.id, message: { ...annMessage, body: 'подделка', username: 'mallory' } });
    const { json } = await call(prefix + 'pins', { token: ann.token });
    assert.deepEqual([json.pins[0].body, json.pins[0].username, json.pins[0].pinned_by, json.ownCount], ['от Анны', ann.username, ann.id, 1]);
    assert.equal(Date.parse(json.pins[0].expires_at), clock + 365 * DAY);
  });

  test('the eleventh pin of one user, over all conversations, is refused with 409 and a text', async () => {
    const chat = await channel();
    const messages = [];
    for (let index = 0; index < 11; index += 1) messages.push(await chat.say('member', `№${index}`));
    for (const message of messages.slice(0, 10)) assert.equal((await post(chat.member, chat.prefix + 'pin', { messageId: message.id })).status, 200);
    const refused = await post(chat.member, chat.prefix + 'pin', { messageId: messages[10].id });
    assert.deepEqual([refused.status, refused.json.error], [409, 'Можно закрепить не больше 10 сообщений']);
    // Another user's cap is their own.
    assert.equal((await post(chat.owner, chat.prefix + 'pin', { messageId: messages[10].id })).status, 200);
    const { json } = await call(chat.prefix + 'pins', { token: chat.member.token });
    assert.deepEqual([json.pins.length, json.ownCount], [11, 10]);
    chat.close();
  });

  /** `who` writes ten messages through `socket` (into `roomId`, else its voice room) and pins them. */
  async function pinTen(who, socket, prefix, roomId) {
    for (let index = 0; index < 10; index += 1) {
      const body = `закреплено ${index}`;
      socket.send(roomId ? { type: 'chat.send', roomId, body } : { type: 'chat.send', body });
      const { message } = await socket.next('chat.message', (frame) => frame.message.body === body);
      assert.equal((await post(who, prefix + 'pin', { messageId: message.id })).status, 200);
    }
    assert.equal((await call(prefix + 'pins', { token: who.token })).json.ownCount, 10);
  }

  /** A voice room of a call, joined by both; answers the room's chat prefix. */
  async function joinedCallRoom(callId, people) {
    const room = (await bootstrap(people[0])).rooms.find((r) => r.call_id === callId);
    for (const person of people) {
      person.socket = await helpers.client(server, person.token);
      person.socket.send({ type: 'room.join', roomId: room.id });
      await person.socket.next('room.joined');
    }
    return `/api/chat/room/${room.id}/`;
  }

  const lostAccess = [
    ['leaves the community', async () => {
      const chat = await channel();
      await pinTen(chat.member, chat.sockets.member, chat.prefix, chat.room.id);
      await post(chat.member, `/api/communities/${chat.room.community_id}/leave`);
      return { who: chat.member, done: chat.close };
    }],
    ['is kicked', async () => {
      const chat = await channel();
      await pinTen(chat.member, chat.sockets.member, chat.prefix, chat.room.id);
      await post(chat.owner, `/api/communities/${chat.room.community_id}/kick`, { userId: chat.member.id });
      return { who: chat.member, done: chat.close };
    }],
    ['leaves a group call', async () => {
      const [ann, bob] = [await helpers.account(server), await helpers.account(server)];
      await befriend(ann, bob);
      const { json: { id } } = await post(ann, '/api/calls', { participantIds: [bob.id] });
      const prefix = await joinedCallRoom(id, [ann, bob]);
      await pinTen(bob, bob.socket, prefix);
      await post(bob, `/api/calls/${id}/leave`);
      return { who: bob, done: () => { for (const person of [ann, bob]) person.socket.ws.close(); } };
    }],
    ['loses the friend whose direct call room held them', async () => {
      const [ann, bob] = [await helpers.account(server), await helpers.account(server)];
      await befriend(ann, bob);
      const { json: { id } } = await post(ann, `/api/direct/${bob.id}`);
      await post(ann, `/api/calls/${id}/start`);
      const prefix = await joinedCallRoom(id, [ann, bob]);
      await pinTen(bob, bob.socket, prefix);
      await post(ann, '/api/contacts/remove', { userId: bob.id });
      return { who: bob, done: () => { for (const person of [ann, bob]) person.socket.ws.close(); } };
    }],
  ];
  for (const [how, lose] of lostAccess) {
    test(`pins of a user who ${how} neither count nor block new pins elsewhere`, async () => {
      const { who, done } = await lose();
      const friend = await helpers.account(server);
      await befriend(who, friend);
      const { json: { id } } = await post(who, `/api/direct/${friend.id}`);
      const message = (await post(who, `/api/direct/${id}/messages`, { body: 'после ухода' })).json.message;
      const elsewhere = `/api/chat/direct/${id}/`;
      assert.equal((await call(elsewhere + 'pins', { token: who.token })).json.ownCount, 0);
      assert.equal((await post(who, elsewhere + 'pin', { messageId: message.id })).status, 200);
      assert.equal((await call(elsewhere + 'pins', { token: who.token })).json.ownCount, 1);
      done();
    });
  }

  test('pins come back into the count with the access, and can be unpinned there', async () => {
    const chat = await channel();
    await pinTen(chat.member, chat.sockets.member, chat.prefix, chat.room.id);
    const communityId = chat.room.community_id;
    await post(chat.member, `/api/communities/${communityId}/leave`);
    const { json: { code } } = await post(chat.owner, `/api/communities/${communityId}/invite`);
    await post(chat.member, '/api/communities/join', { code });
    const { json } = await call(chat.prefix + 'pins', { token: chat.member.token });
    assert.deepEqual([json.pins.length, json.ownCount], [10, 10]);
    assert.equal((await post(chat.member, chat.prefix + 'unpin', { messageId: json.pins[0].id })).status, 200);
    assert.equal((await call(chat.prefix + 'pins', { token: chat.member.token })).json.ownCount, 9);
    chat.close();
  });

  test('a deletion removes message and pins, keeps the id, tells the scope\'s users and runs the deletion hooks', async () => {
    const chat = await channel();
    const message = await chat.say('member', 'удалить меня');
    await post(chat.member, chat.prefix + 'pin', { messageId: message.id });
    const removed = [];
    server.store.chat.onDeleted((scope, gone) => removed.push([scope, gone.id]));
    const notice = chat.sockets.owner.next('chat.changed', (frame) => frame.action === 'delete');
    assert.equal((await post(chat.owner, chat.prefix + 'delete', { messageId: message.id })).status, 200);
    assert.deepEqual(await notice, { type: 'chat.changed', scope: `room:${chat.room.id}`, messageId: message.id, action: 'delete' });
    assert.deepEqual(removed, [[`room:${chat.room.id}`, message.id]]);
    const { json } = await call(chat.prefix + 'pins', { token: chat.member.token });
    assert.deepEqual([json.pins, json.deletedIds, json.ownCount], [[], [message.id], 0]);
    chat.sockets.member.send({ type: 'text.subscribe', roomId: chat.room.id });
    const history = await chat.sockets.member.next('chat.history');
    assert.ok(!history.messages.some((known) => known.id === message.id));
    assert.equal((await post(chat.owner, chat.prefix + 'delete', { messageId: message.id })).status, 404);
    chat.close();
  });
});

describe('chat: terms', () => {
  test('text older than ten days is not served, in rooms and in direct conversations', async () => {
    const chat = await channel();
    await chat.say('owner', 'старое');
    const { ann, id } = await conversation();
    clock += 10 * DAY + 1;
    try {
      const fresh = await chat.say('owner', 'новое');
      chat.sockets.member.send({ type: 'text.subscribe', roomId: chat.room.id });
      assert.deepEqual((await chat.sockets.member.next('chat.history')).messages.map((m) => m.id), [fresh.id]);
      assert.deepEqual((await call(`/api/direct/${id}/messages`, { token: ann.token })).json.messages, []);
    } finally {
      chat.close();
    }
  });

  test('a group call\'s room sends no history but keeps its messages for pins and deletion', async () => {
    const [ann, bob] = [await helpers.account(server), await helpers.account(server)];
    await befriend(ann, bob);
    const { json: { id } } = await post(ann, '/api/calls', { participantIds: [bob.id] });
    const room = (await bootstrap(ann)).rooms.find((r) => r.call_id === id);
    const socket = await helpers.client(server, ann.token);
    socket.send({ type: 'room.join', roomId: room.id });
    await socket.next('chat.history');
    socket.send({ type: 'chat.send', body: 'в звонке' });
    const { message } = await socket.next('chat.message');
    socket.send({ type: 'room.join', roomId: room.id });
    assert.deepEqual((await socket.next('chat.history')).messages, []);
    const prefix = `/api/chat/room/${room.id}/`;
    // Own-only rules in a call's room.
    assert.equal((await post(bob, prefix + 'pin', { messageId: message.id })).status, 403);
    assert.equal((await post(ann, prefix + 'pin', { messageId: message.id })).status, 200);
    assert.equal((await post(ann, prefix + 'delete', { messageId: message.id })).status, 200);
    socket.ws.close();
  });
});

describe('chat: the id a client gives its text', () => {
  test('is kept with the message; the same id again from its sender stores nothing and echoes the stored message to that socket', async () => {
    const { owner, member, room, sockets, close } = await channel();
    const stored = (body) => server.store.roomHistory(room.id, 50).filter((message) => message.body === body);
    const send = (name, body, clientId) => sockets[name].send({ type: 'chat.send', roomId: room.id, body, clientId });
    send('member', 'один раз', 'id-1');
    const first = (await sockets.member.next('chat.message', (frame) => frame.message.body === 'один раз')).message;
    await sockets.owner.next('chat.message', (frame) => frame.message.body === 'один раз');
    assert.equal(first.client_id, 'id-1');

    // Sent again on a later socket (the first one's echo never seen): the same message comes back.
    sockets.member.ws.close();
    sockets.member = await helpers.client(server, member.token);
    sockets.member.send({ type: 'text.subscribe', roomId: room.id });
    await sockets.member.next('chat.history');
    send('member', 'один раз', 'id-1');
    assert.deepEqual((await sockets.member.next('chat.message')).message, first);
    // Another sender's id is his own, and a text without a well-formed id is a new one each time.
    send('owner', 'один раз', 'id-1');
    const owners = (await sockets.owner.next('chat.message', (frame) => frame.message.user_id === owner.id)).message;
    assert.notEqual(owners.id, first.id);
    send('member', 'без метки', 'не id');
    send('member', 'без метки', 'не id');
    await sockets.member.next('chat.message', (frame) => frame.message.body === 'без метки');
    const [plain] = [(await sockets.member.next('chat.message', (frame) => frame.message.body === 'без метки')).message];
    assert.equal(plain.client_id, undefined);
    assert.equal(stored('один раз').length, 2);
    assert.equal(stored('без метки').length, 2);
    // The owner saw the member's repeat of "id-1" nowhere.
    assert.equal(sockets.owner.frames.filter((frame) => frame.type === 'chat.message' && frame.message.id === first.id).length, 0);
    close();
  });
});

describe('chat: a text sent again under its id', () => {
  /** The member's and owner's sockets in a room of each kind; `send` posts there as the member. */
  const places = {
    'a community\'s text channel': async () => {
      const chat = await channel();
      return { ...chat, send: (body, clientId) => chat.sockets.member.send({ type: 'chat.send', roomId: chat.room.id, body, clientId }), deleter: chat.owner };
    },
    'a community\'s voice room': async () => {
      const chat = await channel();
      const room = (await bootstrap(chat.owner)).rooms.find((r) => r.community_id === chat.room.community_id && r.kind === 'voice');
      for (const socket of Object.values(chat.sockets)) {
        socket.send({ type: 'room.join', roomId: room.id });
        await socket.next('chat.history', (frame) => frame.roomId === room.id);
      }
      return { ...chat, room, prefix: `/api/chat/room/${room.id}/`, send: (body, clientId) => chat.sockets.member.send({ type: 'chat.send', body, clientId }), deleter: chat.owner };
    },
    'a group call\'s room': async () => {
      const [owner, member] = [await helpers.account(server), await helpers.account(server)];
      await befriend(owner, member);
      const { json: { id } } = await post(owner, '/api/calls', { participantIds: [member.id] });
      const room = (await bootstrap(owner)).rooms.find((r) => r.call_id === id);
      const sockets = { owner: await helpers.client(server, owner.token), member: await helpers.client(server, member.token) };
      for (const socket of Object.values(sockets)) {
        socket.send({ type: 'room.join', roomId: room.id });
        await socket.next('chat.history');
      }
      const close = () => { for (const socket of Object.values(sockets)) socket.ws.close(); };
      // In a call's room each deletes only their own.
      return { owner, member, room, sockets, close, prefix: `/api/chat/room/${room.id}/`, send: (body, clientId) => sockets.member.send({ type: 'chat.send', body, clientId }), deleter: member };
    },
  };
  for (const [place, open] of Object.entries(places)) {
    test(`in ${place}: it is answered to its sender alone, with the stored message, and once that is deleted, as deleted; nothing is stored twice or shown again`, async () => {
      const chat = await open();
      const stored = (body) => server.store.roomHistory(chat.room.id, 50).filter((message) => message.body === body).length;
      chat.send('удалят', 'gone-1');
      const { message } = await chat.sockets.member.next('chat.message', (frame) => frame.message.body === 'удалят');
      await chat.sockets.owner.next('chat.message', (frame) => frame.message.body === 'удалят');
      chat.send('удалят', 'gone-1');
      assert.deepEqual((await chat.sockets.member.next('chat.message', (frame) => frame.message.body === 'удалят')).message, message);
      assert.equal(stored('удалят'), 1);
      assert.equal((await post(chat.deleter, chat.prefix + 'delete', { messageId: message.id })).status, 200);
      await chat.sockets.member.next('chat.changed', (frame) => frame.action === 'delete' && frame.clientId === undefined);

      chat.send('удалят', 'gone-1');
      // The answers come in order: the repeat's before the next text's echo.
      chat.send('после', 'after-1');
      for (const socket of Object.values(chat.sockets)) await socket.next('chat.message', (frame) => frame.message.body === 'после');
      assert.deepEqual(chat.sockets.member.frames.filter((frame) => frame.type === 'chat.changed'), [{
        type: 'chat.changed', scope: `room:${chat.room.id}`, messageId: message.id, action: 'delete', clientId: 'gone-1',
      }]);
      assert.equal(stored('удалят'), 0);
      for (const socket of Object.values(chat.sockets)) {
        assert.equal(socket.frames.filter((frame) => frame.type === 'chat.message' && frame.message.body === 'удалят').length, 0);
      }
      chat.close();
    });
  }

  test('in a direct conversation: the stored message is answered and nothing is stored or pushed again; once deleted, it is answered as deleted', async () => {
    const { ann, bob, id, prefix } = await conversation();
    const friend = await helpers.client(server, bob.token);
    const path = `/api/direct/${id}/messages`;
    const first = await post(ann, path, { body: 'лично', clientId: 'dm-1' });
    assert.equal(first.json.message.client_id, 'dm-1');
    await friend.next('direct.message', (frame) => frame.message.body === 'лично');
    const again = await post(ann, path, { body: 'лично', clientId: 'dm-1' });
    assert.deepEqual([again.status, again.json], [200, first.json]);
    // Another sender's id is his own.
    const bobs = await post(bob, path, { body: 'лично', clientId: 'dm-1' });
    assert.notEqual(bobs.json.message.id, first.json.message.id);
    const stored = () => server.store.conversations.get(id).messages.filter((message) => message.body === 'лично').length;
    assert.equal(stored(), 2);
    assert.equal((await post(ann, prefix + 'delete', { messageId: first.json.message.id })).status, 200);
    const deleted = await post(ann, path, { body: 'лично', clientId: 'dm-1' });
    assert.deepEqual([deleted.status, deleted.json], [200, { deletedId: first.json.message.id }]);
    assert.equal(stored(), 1);
    await post(ann, path, { body: 'после', clientId: 'dm-2' });
    await friend.next('direct.message', (frame) => frame.message.body === 'после');
    assert.equal(friend.frames.filter((frame) => frame.type === 'direct.message' && frame.message.id === first.json.message.id).length, 0);
    friend.ws.close();
  });

  test('is found without reading the stored messages, up to the oldest one the cap keeps', async () => {
    const capped = await helpers.startServer({ limits: { historyKept: 5 } });
    try {
      const owner = await helpers.account(capped);
      const { json: { id } } = await helpers.call(capped, '/api/communities', { token: owner.token, body: { name: 'Клуб' } });
      const room = (await helpers.bootstrap(capped, owner)).rooms.find((r) => r.community_id === id && r.kind === 'text');
      const socket = await helpers.client(capped, owner.token);
      socket.send({ type: 'text.subscribe', roomId: room.id });
      await socket.next('chat.history');
      const say = async (body, clientId) => {
        socket.send({ type: 'chat.send', roomId: room.id, body, clientId });
        return (await socket.next('chat.message')).message;
      };
      const sent = [];
      for (let at = 0; at < 6; at += 1) sent.push(await say(`текст ${at}`, `cap-${at}`));
      // Every read of a stored message is counted from here on.
      let reads = 0;
      const list = capped.store.roomMessages.get(room.id);
      capped.store.roomMessages.set(room.id, new Proxy(list, {
        get(target, key, receiver) {
          if (typeof key === 'string' && /^\d+$/.test(key)) reads += 1;
          return Reflect.get(target, key, receiver);
        },
      }));
      assert.deepEqual(await say('текст 1', 'cap-1'), sent[1]);
      assert.deepEqual(await say('текст 5', 'cap-5'), sent[5]);
      assert.equal(reads, 0);
      // The oldest text went with the cap, and its id with it.
      assert.notEqual((await say('текст 0', 'cap-0')).id, sent[0].id);
      socket.ws.close();
    } finally {
      await capped.close();
    }
  });
});

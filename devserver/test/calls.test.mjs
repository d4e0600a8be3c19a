// The life of a call on the development server: ringing, answers, ends, the move into a group
// call, the record's active call, sessions that go and come back, group calls left and deleted,
// and refused requests that change nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as helpers from './helpers.mjs';

// Long enough that no call is missed while a test works on it; the missed call has its own server.
const RING_MS = 60_000;
let server;

before(async () => { server = await helpers.startServer({ ringMs: RING_MS }); });
after(async () => { await server?.close(); });

const call = (path, options) => helpers.call(server, path, options);
const post = (who, path, body = {}) => call(path, { token: who.token, body });
const bootstrap = (who) => helpers.bootstrap(server, who);

const befriend = (a, b) => helpers.befriend(server, a, b);

/** `count` fresh accounts with their sockets, the first a friend of every other. */
async function friendsOfFirst(count) {
  const people = [];
  for (let i = 0; i < count; i += 1) {
    const person = await helpers.account(server);
    person.socket = await helpers.client(server, person.token);
    people.push(person);
  }
  for (const other of people.slice(1)) await befriend(people[0], other);
  return people;
}

/** Fresh friends with their sockets; `ann` calls `bob` and both have the offer's ids. */
async function ringing(extra = 0) {
  const people = await friendsOfFirst(2 + extra);
  const [ann, bob] = people;
  const { json: { id: callId } } = await post(ann, `/api/direct/${bob.id}`);
  const started = await post(ann, `/api/calls/${callId}/start`);
  assert.equal(started.status, 200);
  const offer = await bob.socket.next('call.ringing');
  assert.deepEqual(offer, {
    type: 'call.ringing', callId, sessionId: started.json.sessionId,
    from: { id: ann.id, username: ann.username, avatar_version: '' },
  });
  return { people, ann, bob, callId, sessionId: started.json.sessionId };
}

const state = (socket, value) => socket.next('call.state', (frame) => frame.state === value);
const close = (people) => { for (const person of people) person.socket.ws.close(); };
const attempts = () => JSON.stringify([...server.store.callAttempts.values()], (key, value) => {
  if (key === 'timer') return value !== null;
  return value instanceof Set ? [...value] : value;
});

describe('direct calls', () => {
  test('answered: both active, the room admits the two only, connections and the end reach the others', async () => {
    const { people, ann, bob, callId, sessionId } = await ringing();
    assert.equal((await post(bob, `/api/calls/${callId}/accept`, { sessionId })).status, 200);
    for (const person of [ann, bob]) assert.deepEqual(await state(person.socket, 'active'), { type: 'call.state', callId, sessionId, state: 'active' });

    const record = await bootstrap(bob);
    assert.deepEqual(record.activeCall, { callId, sessionId, state: 'active' });
    assert.deepEqual(record.calls.find((known) => known.id === callId).participants.map((p) => p.id).sort(), [ann.id, bob.id].sort());
    const room = record.rooms.find((known) => known.call_id === callId);
    assert.equal(room.kind, 'voice');

    const stranger = await helpers.account(server);
    const strangerSocket = await helpers.client(server, stranger.token);
    strangerSocket.send({ type: 'room.join', roomId: room.id });
    assert.equal((await strangerSocket.next('error')).message, 'Голосовой канал недоступен');
    strangerSocket.ws.close();

    bob.socket.send({ type: 'room.join', roomId: room.id });
    await bob.socket.next('room.joined');
    assert.deepEqual(await ann.socket.next('call.connection'), { type: 'call.connection', callId, sessionId, userId: bob.id, connected: true });
    bob.socket.send({ type: 'room.leave' });
    assert.equal((await ann.socket.next('call.connection')).connected, false);

    assert.equal((await post(ann, `/api/calls/${callId}/end`, { sessionId })).status, 200);
    // Every party hears the end, the ender too: another page of the ender may hold the call.
    for (const person of people) assert.deepEqual(await state(person.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
    assert.equal((await bootstrap(ann)).activeCall, null);
    // What the client counts as delivered: a repeated end is refused as another attempt.
    assert.equal((await post(ann, `/api/calls/${callId}/end`, { sessionId })).status, 409);
    close(people);
  });

  test('declined: "declined" to both parties', async () => {
    const declined = await ringing();
    assert.equal((await post(declined.bob, `/api/calls/${declined.callId}/decline`, { sessionId: declined.sessionId })).status, 200);
    for (const person of declined.people) await state(person.socket, 'declined');
    assert.equal((await bootstrap(declined.ann)).activeCall, null);
    close(declined.people);
  });

  test('unanswered until the ring time: "missed" to both parties', async () => {
    const longRing = server;
    server = await helpers.startServer({ ringMs: 200 });
    try {
      const unanswered = await ringing();
      assert.deepEqual((await bootstrap(unanswered.ann)).activeCall, { callId: unanswered.callId, sessionId: unanswered.sessionId, state: 'ringing' });
      assert.equal((await bootstrap(unanswered.bob)).activeCall, null);
      for (const person of unanswered.people) await state(person.socket, 'missed');
      assert.equal((await bootstrap(unanswered.ann)).activeCall, null);
      close(unanswered.people);
    } finally {
      await server.close();
      server = longRing;
    }
  });

  for (const [what, answered, remover] of [['a running call', true, 'ann'], ['a running call', true, 'bob'], ['a ringing call', false, 'bob']]) {
    test(`removing the friend (${remover}) ends ${what} for both, as a hang-up does`, async () => {
      const { people, ann, bob, callId, sessionId } = await ringing();
      if (answered) {
        await post(bob, `/api/calls/${callId}/accept`, { sessionId });
        for (const person of people) await state(person.socket, 'active');
      }
      const [removing, removed] = remover === 'ann' ? [ann, bob] : [bob, ann];
      assert.equal((await post(removing, '/api/contacts/remove', { userId: removed.id })).status, 200);
      for (const person of people) assert.equal((await bootstrap(person)).activeCall, null, person === ann ? 'ann' : 'bob');
      for (const person of people) assert.deepEqual(await state(person.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
      assert.equal(server.store.callAttempts.has(callId), false);
      // Friends again, they call at once: nothing of the old attempt is left to refuse it.
      await befriend(ann, bob);
      assert.equal((await post(ann, `/api/calls/${callId}/start`)).status, 200);
      await post(ann, `/api/calls/${callId}/end`, { sessionId: (await bootstrap(ann)).activeCall.sessionId });
      close(people);
    });
  }

  test('a user in a call is rung by another', async () => {
    const first = await ringing();
    await post(first.bob, `/api/calls/${first.callId}/accept`, { sessionId: first.sessionId });
    const cat = await helpers.account(server);
    await befriend(cat, first.bob);
    const { json: { id } } = await post(cat, `/api/direct/${first.bob.id}`);
    const { json: { sessionId } } = await post(cat, `/api/calls/${id}/start`);
    assert.equal((await first.bob.socket.next('call.ringing', (frame) => frame.callId === id)).sessionId, sessionId);
    close(first.people);
  });

  test('refused requests answer their status and an error text and change nothing', async () => {
    const { people, ann, bob, callId, sessionId } = await ringing();
    const stranger = await helpers.account(server);
    const before = attempts();
    const rows = [
      ['accept by the caller', ann, 'accept', { sessionId }, 403],
      ['accept of another session', bob, 'accept', { sessionId: 'other' }, 409],
      ['accept by a stranger', stranger, 'accept', { sessionId }, 403],
      ['accept without a session', bob, 'accept', {}, 400],
      ['decline by the caller', ann, 'decline', { sessionId }, 403],
      ['end by a stranger', stranger, 'end', { sessionId }, 403],
      ['end of another session', ann, 'end', { sessionId: 'other' }, 409],
      ['end with a number for a session', ann, 'end', { sessionId: 7 }, 400],
      ['a second start while it rings', bob, 'start', {}, 409],
      ['a start by a stranger', stranger, 'start', {}, 403],
      ['add while it rings', ann, 'add', { sessionId, participantIds: [stranger.id] }, 409],
    ];
    for (const [name, who, action, body, status] of rows) {
      const answer = await post(who, `/api/calls/${callId}/${action}`, body);
      assert.equal(answer.status, status, name);
      assert.equal(typeof answer.json.error, 'string', name);
    }
    for (const action of ['start', 'accept', 'decline', 'end', 'add']) {
      assert.equal((await post(ann, `/api/calls/nowhere/${action}`, { sessionId })).status, 404, action);
    }
    assert.equal(attempts(), before);
    assert.equal(bob.socket.frames.some((frame) => frame.type === 'call.state'), false);
    close(people);
  });
});

describe('adding participants', () => {
  test('moves the call into a group call: the parties follow it, the added are rung and join', async () => {
    const { people, ann, bob, callId, sessionId } = await ringing(1);
    const cat = people[2];
    await post(bob, `/api/calls/${callId}/accept`, { sessionId });
    assert.equal((await post(ann, `/api/calls/${callId}/add`, { sessionId, participantIds: [cat.id] })).status, 200);
    const moves = [await ann.socket.next('call.moved'), await bob.socket.next('call.moved')];
    const [move] = moves;
    assert.deepEqual(moves[1], move);
    assert.equal(move.previousCallId, callId);
    assert.deepEqual(move.participants.map((person) => person.id), [ann.id, bob.id, cat.id]);
    const offer = await cat.socket.next('call.ringing', (frame) => frame.callId === move.callId);
    assert.equal(offer.sessionId, move.sessionId);
    assert.equal(offer.from.id, ann.id);

    const record = await bootstrap(cat);
    assert.equal(record.calls.find((known) => known.id === move.callId).kind, 'group');
    assert.ok(record.rooms.some((room) => room.call_id === move.callId));
    assert.deepEqual((await bootstrap(bob)).activeCall, { callId: move.callId, sessionId: move.sessionId, state: 'active' });
    // The direct call's attempt is over.
    assert.equal((await post(bob, `/api/calls/${callId}/end`, { sessionId })).status, 409);

    assert.equal((await post(cat, `/api/calls/${move.callId}/accept`, { sessionId: move.sessionId })).status, 200);
    for (const person of people) await state(person.socket, 'active');
    close(people);
  });

  test('only accepted contacts of the adder outside the call, at most eleven, are added', async () => {
    const { people, ann, bob, callId, sessionId } = await ringing(1);
    await post(bob, `/api/calls/${callId}/accept`, { sessionId });
    const stranger = await helpers.account(server);
    const friends = [];
    for (let i = 0; i < 11; i += 1) {
      const friend = await helpers.account(server);
      await befriend(ann, friend);
      friends.push(friend.id);
    }
    const before = attempts();
    const groups = server.store.groupCalls.size;
    const rows = [
      ['a stranger', [stranger.id], 403],
      ['a party already in it', [bob.id], 400],
      ['twice the same', [friends[0], friends[0]], 400],
      ['nobody', [], 400],
      ['not a list', 'x', 400],
      ['an unknown user', ['nobody'], 404],
      ['twelve contacts with the peer', friends, 400],
    ];
    for (const [name, participantIds, status] of rows) {
      const answer = await post(ann, `/api/calls/${callId}/add`, { sessionId, participantIds });
      assert.equal(answer.status, status, name);
    }
    assert.equal((await post(bob, `/api/calls/${callId}/add`, { sessionId: 'other', participantIds: [people[2].id] })).status, 409);
    assert.equal(attempts(), before);
    assert.equal(server.store.groupCalls.size, groups);
    close(people);
  });
});

describe('sessions that go and come back', () => {
  for (const how of ['closes', 'is replaced']) {
    test(`the caller's session that ${how} while it rings ends it for the callee; the caller calls again`, async () => {
      const { people, ann, bob, callId, sessionId } = await ringing();
      const old = ann.socket;
      if (how === 'closes') {
        old.ws.close();
        await old.closed;
      }
      ann.socket = await helpers.client(server, ann.token);
      assert.deepEqual(await state(bob.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
      for (const person of people) assert.equal((await bootstrap(person)).activeCall, null);
      const again = await post(ann, `/api/calls/${callId}/start`);
      assert.equal(again.status, 200);
      assert.equal((await bob.socket.next('call.ringing')).sessionId, again.json.sessionId);
      await post(ann, `/api/calls/${callId}/end`, { sessionId: again.json.sessionId });
      close(people);
    });
  }

  test('a caller in a running call keeps it when the session goes, and a server restart keeps a ringing call', async () => {
    const running = await ringing();
    await post(running.bob, `/api/calls/${running.callId}/accept`, { sessionId: running.sessionId });
    running.ann.socket.ws.close();
    await running.ann.socket.closed;
    assert.deepEqual((await bootstrap(running.ann)).activeCall, { callId: running.callId, sessionId: running.sessionId, state: 'active' });
    close(running.people);

    const { people, ann, bob, callId, sessionId } = await ringing();
    await server.close();
    await server.listen();
    bob.socket = await helpers.client(server, bob.token);
    assert.deepEqual((await bootstrap(ann)).activeCall, { callId, sessionId, state: 'ringing' });
    assert.equal((await post(bob, `/api/calls/${callId}/accept`, { sessionId })).status, 200);
    close(people);
  });

  for (const how of ['after its session closed', 'on a second session']) {
    test(`a rung user back ${how} is rung again and answers`, async () => {
      const { people, ann, bob, callId, sessionId } = await ringing();
      if (how === 'after its session closed') {
        bob.socket.ws.close();
        await bob.socket.closed;
        assert.deepEqual((await bootstrap(ann)).activeCall, { callId, sessionId, state: 'ringing' });
      }
      bob.socket = await helpers.client(server, bob.token);
      assert.deepEqual(await bob.socket.next('call.ringing'), {
        type: 'call.ringing', callId, sessionId, from: { id: ann.id, username: ann.username, avatar_version: '' },
      });
      assert.equal((await post(bob, `/api/calls/${callId}/accept`, { sessionId })).status, 200);
      for (const person of people) await state(person.socket, 'active');
      await post(ann, `/api/calls/${callId}/end`, { sessionId });
      close(people);
    });
  }

  test('an end reaches the ender\'s other session and the other party', async () => {
    const { people, bob, callId, sessionId } = await ringing();
    await post(bob, `/api/calls/${callId}/accept`, { sessionId });
    for (const person of people) await state(person.socket, 'active');
    // A second page of bob takes over the session; the first one still holds the token.
    bob.socket = await helpers.client(server, bob.token);
    assert.equal((await post(bob, `/api/calls/${callId}/end`, { sessionId })).status, 200);
    for (const person of people) assert.deepEqual(await state(person.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
    close(people);
  });
});

describe('group calls left and deleted', () => {
  /**
   * A group call of ann (its owner), bob and cat; `caller` starts it and `answering` accept.
   * @param {'ann' | 'bob'} caller
   * @param {('ann' | 'bob' | 'cat')[]} answering
   * @param {number} [size] 3, or 2 for ann and bob alone
   */
  async function groupCall(caller, answering, size = 3) {
    const [ann, ...others] = await friendsOfFirst(size);
    const people = Object.fromEntries([ann, ...others].map((person, at) => [['ann', 'bob', 'cat'][at], person]));
    const { json: { id: callId } } = await post(ann, '/api/calls', { participantIds: others.map((person) => person.id) });
    const { json: { sessionId } } = await post(people[caller], `/api/calls/${callId}/start`);
    for (const name of answering) {
      await people[name].socket.next('call.ringing');
      assert.equal((await post(people[name], `/api/calls/${callId}/accept`, { sessionId })).status, 200);
    }
    return { people, callId, sessionId, everyone: Object.values(people) };
  }

  const ended = (person, callId) => person.socket.frames.some((frame) => frame.type === 'call.state' && frame.callId === callId && frame.state === 'ended');

  // Who leaves a call in which state, and whom the call is left to.
  const rows = [
    ['a member leaves a running call of three', 'ann', ['bob', 'cat'], 3, 'bob', ['ann', 'cat']],
    ['a member rung by a ringing call of three leaves', 'ann', [], 3, 'bob', ['ann', 'cat']],
    ['the caller of a ringing call leaves', 'bob', [], 3, 'bob', []],
    ['a member leaves a running call of two', 'ann', ['bob'], 2, 'bob', []],
  ];
  for (const [name, caller, answering, size, leaver, staying] of rows) {
    test(`${name}: "ended" to whom it leaves, the rest go on`, async () => {
      const { people, callId, sessionId, everyone } = await groupCall(caller, answering, size);
      assert.equal((await post(people[leaver], `/api/calls/${callId}/leave`)).status, 200);
      const gone = everyone.filter((person) => !staying.some((stay) => people[stay] === person));
      for (const person of gone) {
        assert.deepEqual(await state(person.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
        assert.equal((await bootstrap(person)).activeCall, null);
      }
      assert.deepEqual(server.store.callAttempts.get(callId)?.parties ?? [], staying.map((stay) => people[stay].id));
      for (const stay of staying) assert.equal(ended(people[stay], callId), false, stay);
      // The leaver calls someone else at once.
      const { json: { id: direct } } = await post(people[leaver], `/api/direct/${people.ann.id}`);
      const started = await post(people[leaver], `/api/calls/${direct}/start`);
      assert.equal(started.status, 200);
      assert.deepEqual((await bootstrap(people[leaver])).activeCall, { callId: direct, sessionId: started.json.sessionId, state: 'ringing' });
      await post(people[leaver], `/api/calls/${direct}/end`, { sessionId: started.json.sessionId });
      close(everyone);
    });
  }

  for (const [what, answering] of [['running', ['bob', 'cat']], ['ringing', []]]) {
    test(`deleting a ${what} group call ends it for everyone; the owner calls again at once`, async () => {
      const { people, callId, sessionId, everyone } = await groupCall('ann', answering);
      assert.equal((await post(people.ann, `/api/calls/${callId}/delete`)).status, 200);
      for (const person of everyone) {
        assert.deepEqual(await state(person.socket, 'ended'), { type: 'call.state', callId, sessionId, state: 'ended' });
        assert.equal((await bootstrap(person)).activeCall, null);
      }
      assert.equal(server.store.callAttempts.has(callId), false);
      const { json: { id: direct } } = await post(people.ann, `/api/direct/${people.bob.id}`);
      const started = await post(people.ann, `/api/calls/${direct}/start`);
      assert.equal(started.status, 200);
      assert.equal((await people.bob.socket.next('call.ringing', (frame) => frame.callId === direct)).sessionId, started.json.sessionId);
      await post(people.ann, `/api/calls/${direct}/end`, { sessionId: started.json.sessionId });
      close(everyone);
    });
  }
});

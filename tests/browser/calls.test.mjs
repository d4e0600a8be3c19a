// @ts-check
// Calls between three browser contexts on the development server: placing from the contact
// menu, answering in the modal, hanging up, declines, unanswered calls, do-not-disturb, an
// answer during a call, the move into a group call, an end delivered later, the adoption after
// a reload, the end of a call whose friendship is removed, and the server's refusals; and the
// seams: a reload of either side while it rings, a group call left or deleted, and a second
// page of one user (the first one's invitation dialog closing with its call).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fillSignIn, requestJson, signInPage, startClientSite, until } from './harness.mjs';
import { HEARD_RMS, measureReceivedVoices } from './voice-levels.mjs';

const PASSWORD = 'correct-horse-1';
const RING_MS = 6_000;
const END_QUEUED = 'Звонок завершён на устройстве. Сервер получит завершение после восстановления связи.';

let site;
let server;
let browser;
let ann;
let bob;
let cat;

async function api(person, path, body) {
  return requestJson(server.url, path, person.token, body);
}

let nameCounter = 0;
async function register() {
  nameCounter += 1;
  const name = `call${process.pid % 1000}x${nameCounter}`;
  const { json: { token } } = await requestJson(server.url, '/api/auth/register', null, { username: name, password: PASSWORD });
  const person = { name, token };
  person.id = (await api(person, '/api/bootstrap')).json.user.id;
  return person;
}

async function befriend(a, b) {
  await api(a, '/api/contacts/request', { userId: b.id });
  await api(b, '/api/contacts/accept', { userId: a.id });
}

/** A signed-in page that records every frame its sockets send and receive. */
async function signIn(person) {
  const page = await person.context.newPage();
  person.page = page;
  person.received = [];
  person.sent = [];
  page.on('websocket', (socket) => {
    socket.on('framereceived', ({ payload }) => person.received.push(JSON.parse(String(payload))));
    socket.on('framesent', ({ payload }) => person.sent.push(JSON.parse(String(payload))));
  });
  await signInPage(page, server.url, person.name, PASSWORD);
  await page.getByTitle('Друзья и звонки').click();
}

/** Reloads the person's page and signs in again: outside the host the token lives with the page. */
async function reload(person) {
  await person.page.reload();
  await fillSignIn(person.page, person.name, PASSWORD);
}

/** @type {(person: any, type: string, match?: (frame: any) => boolean, from?: number) => Promise<any>} */
const receivedFrame = (person, type, match = () => true, from = 0) => until(
  () => person.received.slice(from).find((frame) => frame.type === type && match(frame)), `${person.name} receives ${type}`,
);

async function callFromMenu(caller, callee) {
  await caller.page.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${callee.name}`).click({ button: 'right' });
  await caller.page.getByRole('menuitem', { name: 'Позвонить' }).click();
  return until(async () => (await api(caller, '/api/bootstrap')).json.activeCall, 'the call starts');
}

const modal = (person) => person.page.locator('.incoming-call');
const bar = (person) => person.page.locator('.active-connection');
const toast = (person, text) => person.page.locator('.toast', { hasText: text }).waitFor();
const activeCallOf = async (person) => (await api(person, '/api/bootstrap')).json.activeCall;

/** The voice room of a call, from the caller's record. */
async function callRoom(person, callId) {
  return until(async () => (await api(person, '/api/bootstrap')).json.rooms.find((room) => room.call_id === callId), 'the call room');
}

/** The caller rings, the callee answers in the modal; both end up in the call's room. */
async function answeredCall(caller, callee) {
  const marks = [caller.received.length, callee.received.length];
  const { callId, sessionId } = await callFromMenu(caller, callee);
  return { callId, sessionId, room: await answerInModal(caller, callee, callId, marks) };
}

/** The callee answers the shown offer; both end up in the call's room, seen in frames after `marks`. */
async function answerInModal(caller, callee, callId, marks) {
  await modal(callee).getByRole('heading', { name: `${caller.name} звонит вам` }).waitFor();
  await modal(callee).getByRole('button', { name: 'Ответить' }).click();
  const room = await callRoom(caller, callId);
  for (const [index, person] of [caller, callee].entries()) {
    await receivedFrame(person, 'room.joined', (frame) => frame.roomId === room.id, marks[index]);
    await bar(person).waitFor();
  }
  await receivedFrame(callee, 'room.presence', (frame) => frame.peers.length === 2, marks[1]);
  await modal(callee).waitFor({ state: 'detached' });
  return room;
}

/** The offer shows at the callee; the callee declines and the caller reads so. */
async function declinedBy(callee, caller) {
  await modal(callee).getByRole('heading', { name: `${caller.name} звонит вам` }).waitFor();
  await modal(callee).getByRole('button', { name: 'Отклонить' }).click();
  await toast(caller, 'Пользователь отклонил вызов');
  await until(async () => (await activeCallOf(caller)) === null, `${callee.name} declined ${caller.name}`);
}

/** Leaves or deletes the group call, picked from the call list, as its confirmation asks. */
async function leaveOrDelete(person, callId, question) {
  const groups = (await api(person, '/api/bootstrap')).json.calls.filter((known) => known.kind === 'group');
  await person.page.getByTitle('Друзья и звонки').click();
  await person.page.locator('.workspace-call-list button').nth(groups.findIndex((known) => known.id === callId)).click();
  await person.page.getByRole('button', { name: 'Покинуть / удалить звонок' }).click();
  const dialog = person.page.locator('.workspace-modal');
  await dialog.getByText(question).waitFor();
  await dialog.getByRole('button', { name: 'Подтвердить' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** Ann calls Bob, adds Cat, and Cat answers: the three in the group call's room; its `call.moved`. */
async function groupCallOfThree() {
  const { callId, sessionId } = await answeredCall(ann, bob);
  const marks = [ann.received.length, bob.received.length, cat.received.length];
  assert.equal((await api(ann, `/api/calls/${callId}/add`, { sessionId, participantIds: [cat.id] })).status, 200);
  const moved = await receivedFrame(ann, 'call.moved', () => true, marks[0]);
  await modal(cat).getByRole('heading', { name: `${ann.name} звонит вам` }).waitFor();
  await modal(cat).getByRole('button', { name: 'Ответить' }).click();
  const room = await callRoom(ann, moved.callId);
  for (const [index, person] of [ann, bob, cat].entries()) {
    await receivedFrame(person, 'room.joined', (frame) => frame.roomId === room.id, marks[index]);
  }
  await receivedFrame(cat, 'room.presence', (frame) => frame.peers.length === 3, marks[2]);
  return moved;
}

async function hangUpFromBar(person) {
  await bar(person).getByTitle('Отключиться от канала').click();
  await bar(person).waitFor({ state: 'detached' });
}

/**
 * The site and three signed-in friends. Calls ring for `ringMs`; left out, long enough that a
 * busy machine's steps between placing a call and answering it never miss it.
 */
async function startPeople(ringMs) {
  site = await startClientSite({
    browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns'],
    server: ringMs === undefined ? {} : { ringMs },
  });
  ({ server, browser } = site);
  [ann, bob, cat] = [await register(), await register(), await register()];
  await befriend(ann, bob);
  await befriend(ann, cat);
  await befriend(bob, cat);
  for (const person of [ann, bob, cat]) {
    person.context = await browser.newContext();
    await person.context.addInitScript(measureReceivedVoices);
    await signIn(person);
  }
}

describe('calls between browsers', () => {
  before(() => startPeople());
  after(() => site?.close());

  test('answered in the modal: both in the call room hearing each other; a hang-up ends it on both sides', async () => {
    const { sessionId } = await answeredCall(ann, bob);
    assert.equal((await activeCallOf(bob)).sessionId, sessionId);
    for (const person of [ann, bob]) {
      await until(() => person.page.evaluate(() => window.sendsVoice()), `${person.name} sends the microphone`);
      await until(() => person.page.evaluate((level) => window.heardLevel > level, HEARD_RMS), `${person.name} hears the peer`);
    }
    const mark = bob.received.length;
    await hangUpFromBar(ann);
    await receivedFrame(bob, 'call.state', (frame) => frame.state === 'ended', mark);
    await bar(bob).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(ann), null);
    assert.equal(await activeCallOf(bob), null);
  });

  test('a decline reads "Пользователь отклонил вызов" at the caller', async () => {
    await callFromMenu(ann, bob);
    await modal(bob).getByRole('button', { name: 'Отклонить' }).click();
    await toast(ann, 'Пользователь отклонил вызов');
    await modal(bob).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(ann), null);
  });

  test('answering another call during a call ends the first one', async () => {
    await answeredCall(ann, bob);
    const mark = ann.received.length;
    const second = await answeredCall(cat, bob);
    await receivedFrame(ann, 'call.state', (frame) => frame.state === 'ended', mark);
    await bar(ann).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(ann), null);
    assert.equal((await activeCallOf(bob)).callId, second.callId);
    await hangUpFromBar(cat);
    await bar(bob).waitFor({ state: 'detached' });
  });

  test('an addition moves both into the group call and the added user joins it', async () => {
    const moved = await groupCallOfThree();
    for (const person of [ann, bob, cat]) assert.equal((await activeCallOf(person)).callId, moved.callId);
    await hangUpFromBar(ann);
    for (const person of [bob, cat]) await bar(person).waitFor({ state: 'detached' });
  });

  test('an end the server did not get is shown as queued and delivered at the next connect', async () => {
    await answeredCall(ann, bob);
    await ann.page.route('**/api/calls/*/end', (route) => route.abort());
    await hangUpFromBar(ann);
    await toast(ann, END_QUEUED);
    assert.equal((await activeCallOf(bob)).state, 'active');
    await bar(bob).waitFor();
    await ann.page.unroute('**/api/calls/*/end');
    const mark = bob.received.length;
    await ann.page.close();
    await signIn(ann);
    await receivedFrame(bob, 'call.state', (frame) => frame.state === 'ended', mark);
    await bar(bob).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(ann), null);
  });

  test('a reload during a call adopts it and stays in its room, not the stored voice room', async () => {
    const { json: { id: communityId } } = await api(bob, '/api/communities', { name: 'Клуб' });
    const stored = (await api(bob, '/api/bootstrap')).json.rooms.find((room) => room.community_id === communityId && room.kind === 'voice');
    const { room } = await answeredCall(ann, bob);
    await bob.page.evaluate((id) => localStorage.setItem('orvenix.room', id), stored.id);
    await bob.page.close();
    await signIn(bob);
    await receivedFrame(bob, 'room.joined', (frame) => frame.roomId === room.id);
    await bar(bob).waitFor();
    await receivedFrame(ann, 'room.presence', (frame) => frame.peers.length === 2, 0);
    assert.deepEqual(bob.sent.filter((frame) => frame.type === 'room.join').map((frame) => frame.roomId), [room.id]);
    await hangUpFromBar(bob);
    await bar(ann).waitFor({ state: 'detached' });
  });

  test('straight to the server: refused requests change nothing', async () => {
    const stranger = await register();
    const { callId, sessionId } = await callFromMenu(ann, bob);
    await modal(bob).waitFor();
    const rows = [
      ['accept by the caller', ann, `/api/calls/${callId}/accept`, { sessionId }, 403],
      ['end by a stranger', stranger, `/api/calls/${callId}/end`, { sessionId }, 403],
      ['a wrong session', bob, `/api/calls/${callId}/accept`, { sessionId: 'wrong' }, 409],
      ['an unknown call', ann, '/api/calls/unknown/end', { sessionId }, 404],
      ['a bad body', bob, `/api/calls/${callId}/accept`, { sessionId: 5 }, 400],
    ];
    for (const [name, who, path, body, status] of rows) {
      const answer = await api(who, path, body);
      assert.equal(answer.status, status, name);
      assert.equal(typeof answer.json.error, 'string', name);
    }
    assert.deepEqual(await activeCallOf(ann), { callId, sessionId, state: 'ringing' });
    assert.equal(await modal(bob).count(), 1);
    await modal(bob).getByRole('button', { name: 'Отклонить' }).click();
    await toast(ann, 'Пользователь отклонил вызов');
  });

  test('removing the friend during a call ends it on both pages, and either rings someone else at once', async () => {
    const { callId } = await answeredCall(ann, bob);
    const marks = [ann.received.length, bob.received.length];
    await ann.page.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${bob.name}`).click({ button: 'right' });
    await ann.page.getByRole('menuitem', { name: 'Удалить из друзей' }).click();
    await ann.page.locator('.modal', { hasText: 'Удалить из друзей?' }).getByRole('button', { name: 'Удалить' }).click();
    for (const [index, [person, other]] of [[ann, bob], [bob, ann]].entries()) {
      await receivedFrame(person, 'call.state', (frame) => frame.callId === callId && frame.state === 'ended', marks[index]);
      // The conversation stays open; its call button is enabled again once no call is left.
      await person.page.locator('.direct-panel .direct-call').waitFor({ state: 'detached' });
      await until(() => person.page.getByTitle(`Позвонить ${other.name}`).isEnabled(), `${person.name} may call again`);
      assert.equal(await bar(person).count(), 0, `${person.name} has no voice connection`);
      assert.equal(await activeCallOf(person), null);
    }
    for (const caller of [ann, bob]) {
      await callFromMenu(caller, cat);
      await modal(cat).getByRole('heading', { name: `${caller.name} звонит вам` }).waitFor();
      await modal(cat).getByRole('button', { name: 'Отклонить' }).click();
      await until(async () => (await activeCallOf(caller)) === null, `${cat.name} declined ${caller.name}`);
    }
    await befriend(ann, bob);
  });

  test('the caller reloads while it rings: the offer closes and the caller rings again at once', async () => {
    const { callId, sessionId } = await callFromMenu(ann, bob);
    await modal(bob).getByRole('heading', { name: `${ann.name} звонит вам` }).waitFor();
    const mark = bob.received.length;
    await reload(ann);
    await receivedFrame(bob, 'call.state', (frame) => frame.sessionId === sessionId && frame.state === 'ended', mark);
    await modal(bob).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(ann), null);
    await ann.page.getByTitle('Друзья и звонки').click();
    const again = await callFromMenu(ann, bob);
    assert.equal(again.callId, callId);
    assert.notEqual(again.sessionId, sessionId);
    await declinedBy(bob, ann);
  });

  test('the callee reloads while rung: the offer shows again and answering brings both into the call', async () => {
    const { callId, sessionId } = await callFromMenu(ann, bob);
    await modal(bob).getByRole('heading', { name: `${ann.name} звонит вам` }).waitFor();
    await reload(bob);
    await answerInModal(ann, bob, callId, [ann.received.length, bob.received.length]);
    for (const person of [ann, bob]) assert.deepEqual(await activeCallOf(person), { callId, sessionId, state: 'active' });
    await hangUpFromBar(ann);
    await bar(bob).waitFor({ state: 'detached' });
  });

  test('"Покинуть / удалить звонок": the leaver is out of the call, the others talk on; a deletion ends it for all', async () => {
    const moved = await groupCallOfThree();

    const ended = (person, from) => receivedFrame(person, 'call.state', (frame) => frame.callId === moved.callId && frame.state === 'ended', from);
    const [leaveMark, catMark] = [bob.received.length, cat.received.length];
    await leaveOrDelete(bob, moved.callId, 'Покинуть групповой звонок?');
    await ended(bob, leaveMark);
    await bar(bob).waitFor({ state: 'detached' });
    assert.equal(await activeCallOf(bob), null);
    for (const person of [ann, cat]) {
      assert.equal((await activeCallOf(person)).sessionId, moved.sessionId, `${person.name} talks on`);
      assert.equal(await bar(person).count(), 1, `${person.name} keeps the connection`);
    }
    await receivedFrame(cat, 'room.presence', (frame) => frame.peers.length === 2, catMark);
    // The leaver calls at once.
    await bob.page.getByTitle('Друзья и звонки').click();
    await callFromMenu(bob, cat);
    await declinedBy(cat, bob);

    const deleteMarks = [ann.received.length, cat.received.length];
    await leaveOrDelete(ann, moved.callId, 'Удалить групповой звонок для всех участников?');
    for (const [index, person] of [ann, cat].entries()) {
      await ended(person, deleteMarks[index]);
      await bar(person).waitFor({ state: 'detached' });
      assert.equal(await activeCallOf(person), null);
    }
    await ann.page.getByTitle('Друзья и звонки').click();
    await callFromMenu(ann, cat);
    await declinedBy(cat, ann);
  });

  test('a second page of one user takes the call over: the first one lets it go, and an end from anywhere reaches the second', async () => {
    const { callId, sessionId, room } = await answeredCall(ann, bob);
    const first = bob.page;
    // The first page was about to invite someone: the dialog goes with its call.
    await first.locator('.direct-call').getByTitle('Добавить участников').click();
    const invitation = first.getByRole('dialog', { name: 'Добавить участников' });
    await invitation.waitFor();
    // The second page of the same browser: the same storage, a session of its own. The first
    // page's toast shows for 5 s from the takeover, which the steps below may outlast.
    const told = first.locator('.toast', { hasText: 'Аккаунт открыт на другом устройстве. Войдите снова.' }).waitFor();
    await signIn(bob);
    await receivedFrame(bob, 'room.joined', (frame) => frame.roomId === room.id);
    await bar(bob).waitFor();
    await told;
    await invitation.waitFor({ state: 'detached' });
    await first.locator('.active-connection').waitFor({ state: 'detached' });
    await first.locator('.direct-panel .direct-call').waitFor({ state: 'detached' });
    assert.equal(await first.locator('.incoming-call').count(), 0);
    assert.deepEqual(await activeCallOf(bob), { callId, sessionId, state: 'active' });

    // The first page still holds a token: its end, sent straight, reaches the second page too.
    const mark = bob.received.length;
    assert.equal((await api(bob, `/api/calls/${callId}/end`, { sessionId })).status, 200);
    await receivedFrame(bob, 'call.state', (frame) => frame.sessionId === sessionId && frame.state === 'ended', mark);
    for (const person of [ann, bob]) {
      await bar(person).waitFor({ state: 'detached' });
      assert.equal(await activeCallOf(person), null);
    }
    await first.close();
  });
});

// The one row that times the ring, on a site of its own.
describe('an unanswered call', () => {
  before(() => startPeople(RING_MS));
  after(() => site?.close());

  test('in do-not-disturb only the activity entry comes; the unanswered caller reads "Нет ответа"', async () => {
    await bob.page.getByLabel('Мой статус').selectOption('dnd');
    await until(async () => (await api(bob, '/api/bootstrap')).json.ownPresence === 'dnd', 'do not disturb');
    const mark = bob.received.length;
    await callFromMenu(ann, bob);
    await receivedFrame(bob, 'call.ringing', () => true, mark);
    await until(() => bob.page.evaluate((text) => document.body.textContent.includes(text) || Object.keys(localStorage)
      .some((key) => key.startsWith('quorvane.activity:') && /** @type {string} */ (localStorage.getItem(key)).includes(text)), `Вызов от ${ann.name}`), 'the activity entry');
    assert.equal(await modal(bob).count(), 0);
    await toast(ann, 'Нет ответа');
    assert.equal(await modal(bob).count(), 0);
    await bob.page.getByLabel('Мой статус').selectOption('online');
    await until(async () => (await api(bob, '/api/bootstrap')).json.ownPresence === 'online', 'back online');
  });
});

// @ts-check
// The development server's handling of one channel message in a community of 1,000 members,
// 20 of them named by "@" alone (5 to 24 of them): a text of 4,000 "@" against one of 4,000
// letters, each timed from the author's send to his own echo over a real socket, in the same
// run (goal at most 3: the search for the names after each "@" grows with the text, not with
// the text times the members or their names' length).
// Run: node bench/mentions.bench.mjs [rounds]
import { account, call, client, startServer } from '../devserver/test/helpers.mjs';
import { median } from './stats.mjs';
import { reportRatio } from './ratios.mjs';

const rounds = Number(process.argv[2] ?? 40);
const MEMBERS = 1000;
const AT_NAMES = 20;
const server = await startServer();
try {
  const owner = await account(server);
  const { json: { id } } = await call(server, '/api/communities', { token: owner.token, body: { name: 'Клуб' } });
  const community = server.store.communities.get(id);
  if (!community) throw new Error('no community');
  // Members put straight into the store: 1,000 registrations would time the password hash.
  for (let i = 0; i < MEMBERS - 1; i += 1) {
    const userId = `member-${i}`;
    const username = i < AT_NAMES ? '@'.repeat(24 - i) : `Участник${i} ${i % 7 === 0 ? 'Петров' : 'Иванова'}`;
    server.store.users.set(userId, {
      id: userId, username, passwordHash: '', avatar_version: '',
      mode: 'online', last_seen: new Date().toISOString(),
    });
    community.members.set(userId, 'member');
  }
  const text = (await call(server, '/api/bootstrap', { token: owner.token })).json.rooms
    .find((/** @type {{ community_id: string, kind: string }} */ room) => room.community_id === id && room.kind === 'text');
  const author = await client(server, owner.token);
  author.send({ type: 'text.subscribe', roomId: text.id });
  await author.next('chat.history');
  let sent = 0;
  /** Milliseconds from the send to the echo; each text is made unique by its last character. */
  const timed = async (/** @type {string} */ base) => {
    sent += 1;
    const body = base.slice(0, -1) + String(sent % 10);
    const t0 = performance.now();
    author.send({ type: 'chat.send', roomId: text.id, body });
    await author.next('chat.message', (/** @type {{ message: { body: string } }} */ f) => f.message.body === body);
    author.frames.length = 0;
    return performance.now() - t0;
  };
  const ats = '@'.repeat(4000);
  const letters = 'а'.repeat(4000);
  /** @type {number[]} */
  const atTimes = [];
  /** @type {number[]} */
  const letterTimes = [];
  for (let round = 0; round < 5; round += 1) { await timed(ats); await timed(letters); }
  for (let round = 0; round < rounds; round += 1) {
    atTimes.push(await timed(ats));
    letterTimes.push(await timed(letters));
    // Under the socket's frame rate, so the limit never closes the author.
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  author.ws.close();
  const at = median(atTimes);
  const plain = median(letterTimes);
  console.log(`mentions (${MEMBERS} members, ${AT_NAMES} named "@…", median of ${rounds}): 4,000 "@" ${at.toFixed(2)} ms, 4,000 letters ${plain.toFixed(2)} ms`);
  reportRatio('message of 4,000 "@" / of 4,000 letters (1,000 members)', at / plain, 3);
} finally {
  await server.close();
}

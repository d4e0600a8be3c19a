// The development server under hostile input: each row is one kind of abuse, what the server
// refuses, and what stays intact for everyone else. Limits are small so the floods stay small.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { connect } from 'node:net';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { account, call, client, openSocket, startServer } from './helpers.mjs';

// Memory is compared after full collections, so garbage of the flood does not count.
setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc');
const heldBytes = () => {
  collect();
  const { heapUsed, external, arrayBuffers } = process.memoryUsage();
  return heapUsed + external + arrayBuffers;
};

/** Resolves with the code the socket was closed with. */
function closeCode(ws) {
  return new Promise((resolve) => {
    ws.once('close', (code) => resolve(code));
    ws.once('error', () => undefined);
  });
}

/** Whether the upgrade was accepted. */
const upgraded = (ws) => new Promise((resolve) => {
  ws.once('open', () => resolve('open'));
  ws.once('unexpected-response', () => resolve('refused'));
  ws.once('error', () => undefined);
});

const opened = (ws) => new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });

/** A user of a new community who has subscribed to its text room. */
async function communityWith(server, count) {
  const users = [];
  for (let i = 0; i < count; i += 1) users.push(await account(server));
  const [owner] = users;
  const { json: created } = await call(server, '/api/communities', { token: owner.token, body: { name: 'Команда' } });
  const { json: invite } = await call(server, `/api/communities/${created.id}/invite`, { token: owner.token, body: {} });
  for (const user of users.slice(1)) await call(server, '/api/communities/join', { token: user.token, body: { code: invite.code } });
  const { json } = await call(server, '/api/bootstrap', { token: owner.token });
  return { users, text: json.rooms.find((room) => room.kind === 'text') };
}

async function friends(server) {
  const ann = await account(server);
  const bob = await account(server);
  await call(server, '/api/contacts/request', { token: ann.token, body: { userId: bob.id } });
  await call(server, '/api/contacts/accept', { token: bob.token, body: { userId: ann.id } });
  const { json } = await call(server, `/api/direct/${bob.id}`, { token: ann.token, body: {} });
  return { ann, bob, conversation: json.id };
}

/** Someone else is still served: a REST answer and a pong on a socket of their own. */
async function stillServed(server, options = {}) {
  const me = await servedDespiteStalls(() => account(server));
  assert.equal((await call(server, '/api/bootstrap', { token: me.token })).status, 200);
  const session = await servedDespiteStalls(() => client(server, me.token, 'web', options));
  session.send({ type: 'ping', sent: 7 });
  assert.equal((await session.next('pong')).sent, 7);
  session.ws.close();
}

/**
 * Under a headers limit as short as some rows set, a loaded machine can stall the server's loop
 * between accepting a connection and reading its request, and the server rightly answers 408;
 * such a request is sent again. Any other failure is the row's.
 */
async function servedDespiteStalls(attempt) {
  for (let tries = 1; ; tries += 1) {
    try {
      return await attempt();
    } catch (failure) {
      if (tries >= 5 || !String(failure).includes('408')) throw failure;
    }
  }
}

/** A raw request, for headers fetch would not send as given. */
function rawGet(server, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${server.url}${path}`, { headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    req.end();
  });
}

const rows = [
  {
    // The silent sockets must outlast the checks here on a slow machine: the closing of silent
    // sockets has its own row.
    name: 'connections over the caps are answered with a close while silent sockets hold every place',
    limits: { authTimeoutMs: 120_000, maxConnectionsPerAddress: 4, maxConnections: 7 },
    async run(server) {
      const user = await account(server);
      const silent = [];
      for (const localAddress of ['127.0.0.2', '127.0.0.2', '127.0.0.2', '127.0.0.2', '127.0.0.3', '127.0.0.3']) {
        const ws = openSocket(server, { localAddress });
        silent.push(ws);
        await opened(ws);
      }
      const session = await client(server, user.token);
      // Over the cap of one address, then over the cap of all.
      assert.equal(await closeCode(openSocket(server, { localAddress: '127.0.0.2' })), 1013);
      assert.equal(await closeCode(openSocket(server, { localAddress: '127.0.0.3' })), 1013);
      // The signed-in user is served while the silent sockets hold every place.
      session.send({ type: 'ping', sent: 1 });
      assert.equal((await session.next('pong')).sent, 1);
      assert.equal((await call(server, '/api/bootstrap', { token: user.token })).status, 200);
      for (const ws of silent) ws.close();
      session.ws.close();
    },
  },
  {
    name: 'silent unauthenticated sockets and silent connections are closed, and their places are free again',
    limits: { authTimeoutMs: 300, maxConnectionsPerAddress: 4, maxConnections: 7 },
    async run(server) {
      const silent = [];
      for (let i = 0; i < 4; i += 1) {
        const ws = openSocket(server, { localAddress: '127.0.0.2' });
        silent.push(closeCode(ws));
        await opened(ws);
      }
      // Half-open on its side: only the server ending the connection ends it.
      const raw = connect({ port: server.port, host: '127.0.0.1', localAddress: '127.0.0.4', allowHalfOpen: true });
      const rawEnded = new Promise((resolve) => raw.once('end', resolve));
      const rawAnswer = new Promise((resolve) => raw.once('data', (data) => resolve(String(data))));
      assert.deepEqual(await Promise.all(silent), Array(4).fill(1008));
      assert.match(await rawAnswer, /^HTTP\/1\.1 408 /);
      await rawEnded; // nor is a connection that never sends a request held
      raw.destroy();
      await stillServed(server, { localAddress: '127.0.0.2' });
    },
  },
  {
    name: 'a member who never reads is dropped past the buffer cap; room and conversation histories keep only the newest',
    limits: { maxBufferedBytes: 256 * 1024, historyKept: 50, frameRate: 1e6, frameBurst: 1e6 },
    async run(server) {
      const { users: [ann, bob, carol], text } = await communityWith(server, 3);
      const flooder = await client(server, ann.token);
      const idle = await client(server, bob.token);
      const reader = await client(server, carol.token);
      for (const session of [flooder, idle, reader]) {
        session.send({ type: 'text.subscribe', roomId: text.id });
        await session.next('chat.history');
      }
      let read = 0;
      reader.ws.on('message', () => { read += 1; });
      idle.ws.pause();
      const before = heldBytes();
      const total = 5000;
      const body = 'x'.repeat(3990);
      for (let sent = 0; sent < total;) {
        for (let i = 0; i < 100; i += 1, sent += 1) flooder.send({ type: 'chat.send', roomId: text.id, body: `${sent} ${body}` });
        await flooder.next('chat.message', (f) => f.message.body.startsWith(`${sent - 1} `));
        flooder.frames.length = 0;
        reader.frames.length = 0;
      }
      const grown = heldBytes() - before;
      // The clients in this process keep nothing of the flood; unbounded, the server's history
      // and the idle member's queue hold about 50 MB after it.
      assert.ok(grown < 16 * 1024 * 1024, `the server holds ${grown} bytes more after ${total} messages of 4,000 characters`);
      assert.equal(server.store.roomMessages.get(text.id).length, 50);
      idle.ws.resume();
      assert.equal(await idle.closed, 1006);
      reader.send({ type: 'ping', sent: 2 });
      await reader.next('pong');
      assert.ok(read >= total, 'the member who reads got every message');
      reader.send({ type: 'text.subscribe', roomId: text.id });
      const history = await reader.next('chat.history', (f) => f.messages.length > 0);
      assert.equal(history.messages.length, 50);
      assert.ok(history.messages.at(-1).body.startsWith(`${total - 1} `));

      const pair = await friends(server);
      for (let i = 0; i < 60; i += 1) {
        await call(server, `/api/direct/${pair.conversation}/messages`, { token: pair.ann.token, body: { body: `m${i}` } });
      }
      const kept = await call(server, `/api/direct/${pair.conversation}/messages`, { token: pair.bob.token });
      assert.deepEqual(kept.json.messages.map((m) => m.body), Array.from({ length: 50 }, (_, i) => `m${i + 10}`));
      for (const session of [flooder, reader]) session.ws.close();
    },
  },
  {
    name: 'a ping flood is cut off by the frame rate limit',
    limits: { frameRate: 20, frameBurst: 40 },
    async run(server) {
      const me = await account(server);
      const flooder = await client(server, me.token);
      let pongs = 0;
      flooder.ws.on('message', (data) => { if (JSON.parse(data.toString()).type === 'pong') pongs += 1; });
      const started = performance.now();
      for (let i = 0; i < 20000; i += 1) flooder.send({ type: 'ping', sent: i });
      assert.equal(await flooder.closed, 1008);
      const allowed = 40 + 20 * ((performance.now() - started) / 1000) + 2;
      assert.ok(pongs <= allowed, `${pongs} of 20,000 pings answered, at most ${Math.floor(allowed)} allowed`);
      await stillServed(server);
    },
  },
  {
    name: 'only the loopback names and the listening port are accepted as Host',
    limits: {},
    async run(server) {
      const port = server.port;
      for (const host of [`evil.example:${port}`, `127.0.0.1:${port + 1}`, `127.0.0.1`, `localhost.evil.example:${port}`]) {
        const ws = openSocket(server, { headers: { host }, origin: `http://${host}` });
        assert.equal(await upgraded(ws), 'refused', host);
        const answer = await rawGet(server, '/api/bootstrap', { host });
        assert.equal(answer.status, 421, host);
        assert.equal(JSON.parse(answer.text).error, 'Неизвестный адрес сервера');
      }
      for (const host of [`127.0.0.1:${port}`, `localhost:${port}`, `[::1]:${port}`]) {
        const ws = openSocket(server, { headers: { host }, origin: `http://${host}` });
        await opened(ws);
        ws.close();
        assert.equal((await rawGet(server, '/api/bootstrap', { host })).status, 401, host);
      }
      await stillServed(server);
    },
  },
  {
    name: 'names are kept in NFC; invisible, control, format, private-use and lone-surrogate characters are refused',
    limits: {},
    async run(server) {
      const refused = [
        ['next line', 'ann\u0085a'], ['zero width space', 'ann\u200Ba'], ['right-to-left override', '\u202Eanna'],
        ['byte order mark', 'ann\uFEFFa'], ['hangul filler only', '\u3164\u3164\u3164'], ['hangul filler inside', 'ann\u3164'],
        ['lone surrogate', 'ann\uD800a'], ['private use', 'ann\uE000'], ['line separator', 'an\u2028na'],
        ['combining marks only', '\u0301\u0302\u0303'],
      ];
      const owner = await account(server);
      for (const [what, name] of refused) {
        const registered = await call(server, '/api/auth/register', { body: { username: name, password: 'password-123' } });
        assert.equal(registered.status, 400, `user name with ${what}`);
        assert.equal(registered.json.error, 'Имя пользователя содержит недопустимые символы', what);
        const community = await call(server, '/api/communities', { token: owner.token, body: { name } });
        assert.equal(community.status, 400, `community name with ${what}`);
        assert.equal(community.json.error, 'Название содержит недопустимые символы', what);
      }
      for (const name of ['Иван Петров', 'Ἀθηνᾶ', '李小龍', 'नमस्ते', 'Zoë_77', 'Ünal']) {
        assert.equal((await call(server, '/api/auth/register', { body: { username: name, password: 'password-123' } })).status, 200, name);
      }
      const nfd = 'Chloe\u0301';
      const { json } = await call(server, '/api/auth/register', { body: { username: nfd, password: 'password-123' } });
      const me = await call(server, '/api/bootstrap', { token: json.token });
      assert.equal(me.json.user.username, 'Chlo\u00e9');
      assert.equal((await call(server, '/api/auth/register', { body: { username: 'chlo\u00e9', password: 'password-123' } })).status, 409);
      const login = await call(server, '/api/auth/login', { body: { username: 'CHLO\u00c9', password: 'password-123' } });
      assert.equal((await call(server, '/api/bootstrap', { token: login.json.token })).json.user.id, me.json.user.id);
      // One name with and without joiners is one name: a joiner where it joins is kept, elsewhere refused.
      const register = (username) => call(server, '/api/auth/register', { body: { username, password: 'password-123' } });
      for (const [first, second, status] of [
        ['\u0401\u0436\u0438\u043A948', '\u0401\u0436\u200D\u0438\u043A948', 400],
        ['\u0928\u092E\u0938\u094D\u0924\u0947', '\u0928\u092E\u0938\u094D\u200D\u0924\u0947', 409],
        ['\u{1F469}\u200D\u{1F680}abc', '\u{1F469}\u{1F680}abc', 409],
        // Every invisible code point is out of the key: a look-alike between letters is refused,
        // and a selector where it belongs still names the same person.
        ...['\uFE0F', '\u034F', '\u180B', '\u17B4', '\u{E0100}'].map((invisible) => ['\u0401\u0436\u0438\u043A564', `\u0401\u0436${invisible}\u0438\u043A564`, 400]),
        ['\u2764abc', '\u2764\uFE0Fabc', 409],
      ]) {
        assert.ok([200, 409].includes((await register(first)).status), first);
        assert.equal((await register(second)).status, status, JSON.stringify(second));
      }
      const search = await call(server, `/api/users?q=${encodeURIComponent('\u{1F469}\u{1F680}')}`, { token: owner.token });
      assert.deepEqual(search.json.users.map((user) => user.username), ['\u{1F469}\u200D\u{1F680}abc']);
      const selected = await call(server, `/api/users?q=${encodeURIComponent('\u2764\uFE0Fab')}`, { token: owner.token });
      assert.deepEqual(selected.json.users.map((user) => user.username), ['\u2764abc']);
      const byKey = await call(server, '/api/auth/login', { body: { username: '\u2764\uFE0FABC', password: 'password-123' } });
      assert.equal((await call(server, '/api/bootstrap', { token: byKey.json.token })).json.user.username, '\u2764abc');
      const created = await call(server, '/api/communities', { token: owner.token, body: { name: 'Cafe\u0301 Кофе' } });
      const listed = (await call(server, '/api/bootstrap', { token: owner.token })).json.communities;
      assert.equal(listed.find((c) => c.id === created.json.id).name, 'Caf\u00e9 Кофе');
    },
  },
  {
    name: 'joiners where they join (emoji sequences, the scripts that shape with them) are kept in every kind of name; misplaced ones and other format characters are refused',
    limits: {},
    async run(server) {
      const owner = await account(server);
      const { json: { id } } = await call(server, '/api/communities', { token: owner.token, body: { name: 'Клуб' } });
      const role = { color: '#112233', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false };
      const kinds = [
        ['user', 'Имя пользователя', async (name) => {
          const answer = await call(server, '/api/auth/register', { body: { username: name, password: 'password-123' } });
          const me = answer.status === 200 ? await call(server, '/api/bootstrap', { token: answer.json.token }) : null;
          return { answer, stored: me?.json.user.username };
        }],
        ['community', 'Название', async (name) => {
          const answer = await call(server, '/api/communities', { token: owner.token, body: { name } });
          const listed = (await call(server, '/api/bootstrap', { token: owner.token })).json.communities;
          return { answer, stored: listed.find((c) => c.id === answer.json.id)?.name };
        }],
        ['channel', 'Название канала', async (name) => {
          const answer = await call(server, `/api/communities/${id}/channels`, { token: owner.token, body: { name, kind: 'text' } });
          return { answer, stored: server.store.rooms.get(answer.json.id)?.name };
        }],
        ['role', 'Название роли', async (name) => {
          const answer = await call(server, `/api/communities/${id}/role-save`, { token: owner.token, body: { name, ...role } });
          const { json: { roles } } = await call(server, `/api/communities/${id}/roles`, { token: owner.token });
          return { answer, stored: roles.find((known) => known.name === name)?.name };
        }],
      ];
      const kept = [
        ['an emoji sequence', '\u{1F469}\u200D\u{1F680}'], ['a skin tone before the joiner', '\u{1F469}\u{1F3FD}\u200D\u{1F680}'],
        ['a variation selector before the joiner', '\u2764\uFE0F\u200D\u{1F525}'], ['Persian with a non-joiner', '\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645'],
        ['a Devanagari half form', '\u0915\u094D\u200D\u0937'], ['a Bengali ra-phala', '\u09B0\u200D\u09CD\u09AF\u09BE\u09AC'],
        ['a flag sequence', '\u{1F3F3}\uFE0F\u200D\u{1F308}'], ['a Sinhala yansaya', '\u0DC1\u0DCA\u200D\u0DBA\u0DCF'],
        ['a skin tone', '\u{1F44D}\u{1F3FD}'], ['an emoji presentation selector', '\u0410\u043D\u044F\u2764\uFE0F'],
        ['a keycap', '1\uFE0F\u20E3'], ['an ideographic variation', '\u845B\u{E0100}\u5C71'], ['a Mongolian variant', '\u1820\u180B\u1821'],
        ...[['Scotland', 'sct'], ['England', 'eng'], ['Wales', 'wls']].map(([what, code]) => [
          `the flag of ${what}`, `\u{1F3F4}${String.fromCodePoint(...[...`gb${code}`].map((c) => 0xE0000 + c.charCodeAt(0)))}\u{E007F}`,
        ]),
        ['a Malayalam chillu written with a joiner', '\u0D05\u0D35\u0D28\u0D4D\u200D'],
        ['a Malayalam chillu with a joiner before a blank', '\u0D05\u0D35\u0D7B \u0D05\u0D35\u0D28\u0D4D\u200D'],
      ];
      const refused = [
        ['a joiner first', '\u200Dann'], ['a non-joiner last', 'ann\u200C'], ['two joiners', 'an\u200D\u200Dna'],
        ['a joiner beside a blank', 'an \u200Dna'], ['joiners only', '\u200D\u200C\u200D'], ['a joiner beside an override', 'ann\u200D\u202Ea'],
        ['a right-to-left mark', 'ann\u200Fa'], ['an isolate', 'ann\u2066a\u2069'], ['tag characters', '\u{1F3F4}\u{E0067}\u{E0062}\u{E007F}'],
        ['a word joiner', 'ann\u2060a'], ['nothing visible around a joiner', '\u0301\u200D\u0302'],
        ['a joiner inside a Cyrillic word', '\u0401\u0436\u200D\u0438\u043A'], ['a non-joiner inside a Latin word', 'an\u200Cna'],
        ['a joiner between a letter and an emoji', 'ab\u200D\u{1F680}'], ['a non-joiner in an emoji sequence', '\u{1F469}\u200C\u{1F680}'],
        ['a joiner between two scripts', '\u0915\u094D\u200Dab'],
        ['a variation selector inside a Cyrillic word', '\u0401\u0436\uFE0F\u0438\u043A'], ['a combining grapheme joiner', '\u0401\u0436\u034F\u0438\u043A'],
        ['a Mongolian selector after a Cyrillic letter', '\u0401\u0436\u180B\u0438\u043A'], ['a Khmer inherent vowel', '\u0401\u0436\u17B4\u0438\u043A'],
        ['an ideographic selector after a letter', '\u0401\u0436\u{E0100}\u0438\u043A'], ['a text selector after a letter', 'ab\uFE0Ec'],
        ['a subdivision flag no font draws', '\u{1F3F4}\u{E0075}\u{E0073}\u{E0063}\u{E0061}\u{E007F}'],
        ['a subdivision flag without its cancel tag', '\u{1F3F4}\u{E0067}\u{E0062}\u{E0073}\u{E0063}\u{E0074}'],
        ['a joiner after a Malayalam virama with no chillu', '\u0D05\u0D35\u0D2A\u0D4D\u200D'],
      ];
      for (const [kind, field, create] of kinds) {
        for (const [what, name] of kept) {
          const { answer, stored } = await create(name);
          assert.equal(answer.status, 200, `${kind} name with ${what}: ${JSON.stringify(answer.json)}`);
          assert.equal(stored, name, `${kind} name with ${what} is stored as sent`);
        }
        for (const [what, name] of refused) {
          const { answer } = await create(name);
          assert.deepEqual([answer.status, answer.json.error], [400, `${field} содержит недопустимые символы`], `${kind} name with ${what}`);
        }
      }
    },
  },
  {
    name: 'a name that looks like a taken one is taken (other spaces, runs of spaces, blank glyphs, letters of other scripts); one with nothing to see is refused in every kind of name; sign-in and search go by the same key',
    limits: {},
    async run(server) {
      const register = (username) => call(server, '/api/auth/register', { body: { username, password: 'password-123' } });
      const real = [
        '\u0401\u0436\u0438\u043A 874', '\u041E\u043B\u0435\u0433874', '\u0421\u0435\u0440\u0433\u0435\u0439874', 'marina874', 'Ivan0874', 'ann1874',
        'm'.repeat(24),
      ];
      for (const name of real) assert.equal((await register(name)).status, 200, name);
      const [hedgehog, oleg, sergey] = real;
      const answers = [
        ['a no-break space', hedgehog.replace(' ', '\u00A0'), 409], ['a doubled space', hedgehog.replace(' ', '  '), 409],
        ['a thin space', hedgehog.replace(' ', '\u2009'), 409], ['an ideographic space', hedgehog.replace(' ', '\u3000'), 409],
        ['a braille blank for the space', hedgehog.replace(' ', '\u2800'), 409], ['a null notehead for the space', hedgehog.replace(' ', '\u{1D159}'), 409],
        ['a trailing braille blank', `${hedgehog}\u2800`, 400], ['a leading null notehead', `\u{1D159}${hedgehog}`, 400],
        ['a hangul filler for the space', hedgehog.replace(' ', '\u3164'), 400],
        ['a Latin O', `O${oleg.slice(1)}`, 409], ['a Latin C and p', 'C\u0435p\u0433\u0435\u0439874', 409],
        ['a fullwidth O', `\uFF2F${oleg.slice(1)}`, 409], ['upper case', oleg.toUpperCase(), 409], ['lower case', sergey.toLowerCase(), 409],
        ['rn for m', 'rnarina874', 409], ['O for 0', 'IvanO874', 409], ['l for 1', 'annl874', 409],
        // Names a reader tells apart still register.
        ['another digit', '\u041E\u043B\u0435\u0433875', 200], ['\u0415 for \u0401', '\u0415\u0436\u0438\u043A 874', 200],
        ['no space', hedgehog.replace(' ', ''), 200], ['one more letter', `${oleg}a`, 200],
      ];
      for (const [what, name, status] of answers) assert.equal((await register(name)).status, status, `${what}: ${JSON.stringify(name)}`);
      // Nothing to see: refused in every kind of name.
      const owner = await account(server);
      const { json: { id } } = await call(server, '/api/communities', { token: owner.token, body: { name: '\u041A\u043B\u0443\u0431' } });
      const role = { color: '#112233', manage_channels: false, invite_members: false, kick_members: false, rename_server: false, manage_messages: false };
      const kinds = [
        ['user', (name) => register(name)],
        ['community', (name) => call(server, '/api/communities', { token: owner.token, body: { name } })],
        ['channel', (name) => call(server, `/api/communities/${id}/channels`, { token: owner.token, body: { name, kind: 'text' } })],
        ['role', (name) => call(server, `/api/communities/${id}/role-save`, { token: owner.token, body: { name, ...role } })],
      ];
      const blank = [
        ['braille blanks', '\u2800\u2800\u2800'], ['null noteheads', '\u{1D159}\u{1D159}\u{1D159}'],
        ['blanks and spaces', '\u2800 \u2800'], ['a trailing blank', 'ann\u2800'], ['a leading blank', '\u{1D159}ann'],
      ];
      for (const [kind, create] of kinds) {
        for (const [what, name] of blank) assert.equal((await create(name)).status, 400, `${kind} name of ${what}`);
      }
      // Sign-in and the user search read the same key.
      for (const [spelled, username] of [[`O${oleg.slice(1)}`, oleg], [hedgehog.replace(' ', '\u00A0\u00A0'), hedgehog], ['MARINA874', 'marina874']]) {
        const login = await call(server, '/api/auth/login', { body: { username: spelled, password: 'password-123' } });
        assert.equal(login.status, 200, spelled);
        assert.equal((await call(server, '/api/bootstrap', { token: login.json.token })).json.user.username, username, spelled);
      }
      const found = async (q) => (await call(server, `/api/users?q=${encodeURIComponent(q)}`, { token: owner.token })).json.users.map((user) => user.username);
      assert.deepEqual(await found('\u0451\u0436\u0438\u043A'), [hedgehog, hedgehog.replace(' ', '')]);
      assert.deepEqual(await found('\u0451\u0436\u0438\u043A\u2009874'), [hedgehog]);
      assert.deepEqual(await found('O\u043B\u0435\u0433874'), [oleg, `${oleg}a`]);
      assert.deepEqual(await found('C\u0435p\u0433'), [sergey]);
      assert.deepEqual(await found('M'.repeat(24)), ['m'.repeat(24)]);
    },
  },
  {
    name: 'a removed contact can no longer send into the old direct conversation',
    limits: {},
    async run(server) {
      const { ann, bob, conversation } = await friends(server);
      const path = `/api/direct/${conversation}/messages`;
      assert.equal((await call(server, path, { token: ann.token, body: { body: 'до' } })).status, 200);
      await call(server, '/api/contacts/remove', { token: bob.token, body: { userId: ann.id } });
      const refused = await call(server, path, { token: ann.token, body: { body: 'после' } });
      assert.equal(refused.status, 403);
      assert.equal(refused.json.error, 'Диалог доступен только друзьям');
      assert.deepEqual((await call(server, path, { token: bob.token })).json.messages.map((m) => m.body), ['до']);
      await call(server, '/api/contacts/request', { token: ann.token, body: { userId: bob.id } });
      await call(server, '/api/contacts/accept', { token: bob.token, body: { userId: ann.id } });
      assert.equal((await call(server, path, { token: bob.token, body: { body: 'снова' } })).status, 200);
    },
  },
  {
    name: 'a removed contact is taken out of the direct call\'s voice room and cannot join, signal, write or post a picture there',
    limits: {},
    async run(server) {
      const { ann, bob, conversation } = await friends(server);
      await call(server, `/api/calls/${conversation}/start`, { token: ann.token, body: {} });
      const room = (await call(server, '/api/bootstrap', { token: ann.token })).json.rooms.find((r) => r.call_id === conversation);
      const [annSession, bobSession] = [await client(server, ann.token), await client(server, bob.token)];
      for (const session of [annSession, bobSession]) {
        session.send({ type: 'room.join', roomId: room.id });
        await session.next('room.joined');
      }
      const picture = Buffer.from([0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xff, 0xd9]).toString('base64');
      const upload = (who) => call(server, '/api/chat-images/send', { token: who.token, body: { scope: `room:${room.id}`, jpeg: picture } });
      assert.equal((await upload(ann)).status, 200, 'a friend posts a picture there');

      await call(server, '/api/contacts/remove', { token: bob.token, body: { userId: ann.id } });
      for (const session of [annSession, bobSession]) assert.equal((await session.next('room.removed')).roomId, room.id);
      annSession.send({ type: 'room.join', roomId: room.id });
      assert.equal((await annSession.next('error')).message, 'Голосовой канал недоступен');
      annSession.send({ type: 'rtc.signal', to: bob.id, data: { description: { type: 'offer', sdp: 'v=0' } } });
      annSession.send({ type: 'chat.send', roomId: room.id, body: 'после' });
      assert.equal((await annSession.next('error')).message, 'Канал недоступен');
      assert.equal((await upload(ann)).status, 404);
      assert.equal((await call(server, `/api/chat/room/${room.id}/pins`, { token: ann.token })).status, 404);
      // The frames after the signal have been handled, so a relayed signal would be there.
      bobSession.send({ type: 'ping', sent: 3 });
      await bobSession.next('pong');
      assert.equal(bobSession.frames.filter((f) => f.type === 'rtc.signal' || f.type === 'chat.message').length, 1, 'only the picture from before');
      for (const session of [annSession, bobSession]) session.ws.close();
    },
  },
  {
    name: 'an upload the client abandons half-sent, closed or reset, is logged as the client\'s doing and answered with nothing',
    limits: {},
    async run(server) {
      const me = await account(server);
      const restore = [console.error, console.warn];
      try {
        for (const how of ['end', 'resetAndDestroy']) {
          const logged = [];
          let heard;
          const heardLog = new Promise((resolve) => { heard = resolve; });
          console.error = (...parts) => { logged.push(['error', parts.join(' ')]); heard(); };
          console.warn = (...parts) => { logged.push(['warn', parts.join(' ')]); heard(); };
          const raw = connect({ port: server.port, host: '127.0.0.1', allowHalfOpen: true });
          let answered = '';
          raw.on('data', (data) => { answered += String(data); });
          raw.on('error', () => undefined);
          const closed = new Promise((resolve) => raw.once('close', resolve));
          raw.write(`POST /api/chat-images/send HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n`
            + `Authorization: Bearer ${me.token}\r\nContent-Type: application/json\r\nContent-Length: 600000\r\n\r\n`
            + `{"scope":"room:x","jpeg":"${'A'.repeat(100_000)}`, () => raw[how]());
          await heardLog;
          await closed;
          assert.deepEqual(logged, [['warn', 'devserver: POST /api/chat-images/send aborted by the client']], how);
          assert.equal(answered, '', how);
        }
      } finally {
        [console.error, console.warn] = restore;
      }
      await stillServed(server);
    },
  },
  {
    name: 'only application/json is read as JSON; an over-long request line is answered 431 with a text',
    limits: {},
    async run(server) {
      const body = { username: 'nobody-here', password: 'password-123' };
      for (const [type, status] of [['application/jsonx', 415], ['application/json-seq', 415], ['text/plain', 415],
        ['application/json', 401], ['application/json; charset=utf-8', 401], ['Application/JSON;charset=UTF-8', 401]]) {
        const answer = await call(server, '/api/auth/login', { body, headers: { 'content-type': type } });
        assert.equal(answer.status, status, type);
      }
      const long = await rawGet(server, `/api/${'a'.repeat(20000)}`);
      assert.equal(long.status, 431);
      assert.match(long.headers['content-type'], /^application\/json/);
      assert.equal(JSON.parse(long.text).error, 'Запрос слишком длинный');
      await stillServed(server);
    },
  },
];

for (const row of rows) {
  // A hung row fails after two minutes, sized for a busy machine.
  test(row.name, { timeout: 120_000 }, async (t) => {
    const server = await startServer({ limits: row.limits });
    // A row that times out still closes its server, so the run ends.
    const aborted = new Promise((_, reject) => t.signal.addEventListener('abort', () => reject(t.signal.reason)));
    try {
      await Promise.race([row.run(server), aborted]);
    } finally {
      await server.close();
    }
  });
}

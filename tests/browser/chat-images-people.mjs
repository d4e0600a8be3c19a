// @ts-check
// Accounts and a community on a development server, made over its REST interface.

/**
 * @param {{ url: string }} server
 * @param {string} path
 * @param {{ token?: string, body?: unknown }} [options]
 */
async function call(server, path, { token, body } = {}) {
  /** @type {Record<string, string>} */
  const headers = {};
  if (token) headers.authorization = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const response = await fetch(server.url + path, {
    method: body === undefined ? 'GET' : 'POST', headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : {} };
}

let counter = 0;
async function account(server) {
  counter += 1;
  const username = `pic${counter}x${process.pid % 1000}`;
  const { json: { token } } = await call(server, '/api/auth/register', { body: { username, password: 'password-123' } });
  const { json: { user } } = await call(server, '/api/bootstrap', { token });
  return { token, user: { id: user.id, username } };
}

/** An owner, a member and a stranger, with the community's text room. */
export async function communityWithRoom(server) {
  const [owner, member, stranger] = [await account(server), await account(server), await account(server)];
  const { json: { id } } = await call(server, '/api/communities', { token: owner.token, body: { name: 'Клуб' } });
  const { json: { code } } = await call(server, `/api/communities/${id}/invite`, { token: owner.token, body: {} });
  await call(server, '/api/communities/join', { token: member.token, body: { code } });
  const { json: { rooms } } = await call(server, '/api/bootstrap', { token: owner.token });
  return { owner, member, stranger, roomId: rooms.find((room) => room.community_id === id && room.kind === 'text').id };
}

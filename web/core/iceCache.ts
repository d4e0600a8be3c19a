// ICE servers in the cached workspace record. Credentials are secrets: the cached copy keeps
// the servers but not their username and credential; a fresh record from the server brings
// them again. A relay without its credentials makes RTCPeerConnection throw, so reading the
// copy back leaves such addresses out.
import type { Bootstrap } from '../core/protocol';

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isRelay = (url: unknown) => typeof url === 'string' && /^turns?:/i.test(url);

function mapServers(record: Bootstrap, change: (server: Record<string, unknown>) => unknown): Bootstrap {
  if (!Array.isArray(record.iceServers)) return record;
  const iceServers = record.iceServers.flatMap((server: unknown) => {
    if (!isRecord(server)) return [server];
    const changed = change(server);
    return changed === null ? [] : [changed];
  }) as RTCIceServer[];
  return { ...record, iceServers };
}

export function withoutIceCredentials(record: Bootstrap): Bootstrap {
  return mapServers(record, ({ username: _username, credential: _credential, ...rest }) => rest);
}

/** The record with every relay address that lacks its credentials left out. */
export function withUsableIceServers(record: Bootstrap): Bootstrap {
  return mapServers(record, (server) => {
    if (typeof server.username === 'string' && typeof server.credential === 'string') return server;
    if (typeof server.urls === 'string') return isRelay(server.urls) ? null : server;
    if (!Array.isArray(server.urls)) return server;
    const urls = server.urls.filter((url) => !isRelay(url));
    if (urls.length === server.urls.length) return server;
    return urls.length === 0 ? null : { ...server, urls };
  });
}

// A conversation's scope ("room:<id>" or "direct:<id>") and what follows from it: whether it
// can be used, and the REST prefix of its pins and deletions.
import { pathId } from '../core/api';
import type { ChatMessage, Pin } from '../core/protocol';

export const IMAGE_BODY = 'Изображение';

/** An empty scope, or one that ends in ":", names no conversation yet. */
export function usableScope(scope: string): boolean {
  return scope !== '' && !scope.endsWith(':');
}

/** "/api/chat/<kind>/<id>/"; the id goes in as one encoded path segment. */
export function scopePrefix(scope: string): string {
  const colon = scope.indexOf(':');
  return `/api/chat/${pathId(scope.slice(0, colon))}/${pathId(scope.slice(colon + 1))}/`;
}

export function isDirectScope(scope: string): boolean {
  return scope.startsWith('direct:');
}

/** The text shown for a message or a pin: a picture's stand-in body is left out. */
export function shownBody(record: Pick<ChatMessage | Pin, 'body' | 'image_id'>): string {
  return record.body === IMAGE_BODY && record.image_id ? '' : record.body;
}

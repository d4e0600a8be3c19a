// Notifications: the toast and the activity list with its per-account storage.
import { useEffect } from 'react';
import { cutText } from './cutText';
import type { User } from './protocol';
import { appStore, patchSlice } from './store';

export interface ActivityEntry {
  id: string;
  text: string;
  /** Only on an incoming call's entry: the caller. */
  from?: User;
}

export const ACTIVITY_LIMIT = 50;
export const TOAST_MS = 5_000;

export function activityKey(userId: string): string {
  return `quorvane.activity:${userId}`;
}

/**
 * The most UTF-16 code units of an entry's text and of its caller's name: four times the
 * server's 64-character name limit, room for names with the words around them and the start of
 * a message. Every new entry rewrites the stored list, so the server's texts are cut before it.
 */
export const ACTIVITY_TEXT_LIMIT = 256;

function withCutTexts(entry: ActivityEntry): ActivityEntry {
  const text = cutText(entry.text, ACTIVITY_TEXT_LIMIT);
  const from = entry.from && typeof entry.from.username === 'string'
    ? { ...entry.from, username: cutText(entry.from.username, ACTIVITY_TEXT_LIMIT) }
    : entry.from;
  return from ? { ...entry, text, from } : { ...entry, text };
}

export function newActivityEntry(text: string, from?: User): ActivityEntry {
  return withCutTexts(from ? { id: crypto.randomUUID(), text, from } : { id: crypto.randomUUID(), text });
}

/** The list with the entry at its head, at most 50 long: the oldest goes first. */
export function prependActivity(list: readonly ActivityEntry[], entry: ActivityEntry): ActivityEntry[] {
  return [entry, ...list].slice(0, ACTIVITY_LIMIT);
}

function isEntry(value: unknown): value is ActivityEntry {
  if (value === null || typeof value !== 'object') return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.id === 'string' && typeof entry.text === 'string'
    && (entry.from === undefined || (entry.from !== null && typeof entry.from === 'object'));
}

/** The stored list of one account; anything unreadable gives an empty list. */
export function loadActivity(userId: string): ActivityEntry[] {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(activityKey(userId)) ?? '[]');
    // A list stored before the cut is cut as it is read.
    return Array.isArray(stored) && stored.every(isEntry) ? stored.map(withCutTexts) : [];
  } catch {
    return [];
  }
}

export function storeActivity(userId: string, list: readonly ActivityEntry[]): void {
  try {
    localStorage.setItem(activityKey(userId), JSON.stringify(list));
  } catch {
    // A full or unavailable storage keeps the list in memory only.
  }
}

/** Puts an entry at the head of the shown activity list. */
export function addActivity(entry: ActivityEntry): void {
  patchSlice('activity', (slice) => ({ entries: prependActivity(slice.entries, entry) }));
}

export function showToast(text: string): void {
  patchSlice('notice', { toast: text });
}

/** notify: in do-not-disturb a new activity entry, else the toast. */
export function notify(text: string): void {
  if (appStore.getState().account.presence === 'dnd') {
    addActivity(newActivityEntry(text));
    return;
  }
  showToast(text);
}

/** Clears a shown toast after 5,000 ms; any change of the text starts the time again. */
export function useToastTimer(toast: string, setToast: (text: string) => void): void {
  useEffect(() => {
    if (toast === '') return undefined;
    const timer = setTimeout(() => setToast(''), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast, setToast]);
}

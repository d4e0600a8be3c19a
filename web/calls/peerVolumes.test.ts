import { beforeEach, describe, expect, it } from 'vitest';
import { PeerVolumes, volumesKey } from './peerVolumes';

beforeEach(() => localStorage.clear());

describe('peer volumes', () => {
  it('stored volumes: numbers clamped to 0..1, everything else skipped', () => {
    localStorage.setItem('quorvane.volumes:me', JSON.stringify({ a: 0.5, b: 3, c: -1, d: 'x', e: null }));
    const volumes = new PeerVolumes('me');
    expect(['a', 'b', 'c', 'd', 'e'].map((peer) => volumes.get(peer))).toEqual([0.5, 1, 0, 1, 1]);
    volumes.set('f', 0.3);
    expect(JSON.parse(localStorage.getItem(volumesKey('me'))!)).toEqual({ a: 0.5, b: 1, c: 0, f: 0.3 });
  });

  it('get reads the stored volume, 1 for a peer never set', () => {
    localStorage.setItem('quorvane.volumes:me', JSON.stringify({ a: 0.25 }));
    const volumes = new PeerVolumes('me');
    expect([volumes.get('a'), volumes.get('b')]).toEqual([0.25, 1]);
  });

  it.each<[string, string]>([['not JSON', '{oops'], ['no object', '7'], ['null', 'null']])('an unreadable store (%s) reads as none', (_name, stored) => {
    localStorage.setItem(volumesKey('me'), stored);
    expect(new PeerVolumes('me').get('a')).toBe(1);
  });

  it.each<[string, number, number]>([
    ['above 1', 1.7, 1], ['below 0', -0.3, 0], ['not a number', Number.NaN, 1], ['in range', 0.55, 0.55],
  ])('set %s stores and answers the clamped volume, per user', (_name, value, stored) => {
    const volumes = new PeerVolumes('me');
    expect(volumes.set('a', value)).toBe(stored);
    expect([volumes.get('a'), new PeerVolumes('me').get('a'), new PeerVolumes('other').get('a')]).toEqual([stored, stored, 1]);
  });
});

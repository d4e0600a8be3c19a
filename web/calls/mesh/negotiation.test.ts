import { describe, expect, it } from 'vitest';
import { applySignal, negotiate, type SignalData } from './negotiation';
import { newPeer, type MeshPeer } from './peerState';
import { FakePeerConnection, gate } from '../../testing/rtc';
import { settle } from '../../testing/mesh';

const PEER = 'abcdef0123-peer';

function record(polite: boolean) {
  const pc = new FakePeerConnection({});
  const peer = newPeer(pc as unknown as RTCPeerConnection, polite);
  const sent: SignalData[] = [];
  const reports: string[] = [];
  const apply = (data: unknown) => applySignal(peer, PEER, data, (out) => sent.push(out), (text) => reports.push(text));
  return { pc, peer, sent, reports, apply };
}

type Readiness = 'ready' | 'making an offer' | 'offer pending' | 'offer pending, answer being applied';

async function prepare(peer: MeshPeer, pc: FakePeerConnection, readiness: Readiness) {
  if (readiness === 'making an offer') peer.makingOffer = true;
  if (readiness.startsWith('offer pending')) await pc.setLocalDescription();
  if (readiness === 'offer pending, answer being applied') peer.settingAnswer = true;
  pc.log = [];
}

describe('a received description', () => {
  it.each<[string, boolean, 'offer' | 'answer', Readiness, boolean, string[], string[]]>([
    ['impolite, offer while making one: ignored', false, 'offer', 'making an offer', true, [], []],
    ['impolite, offer over its pending one: ignored', false, 'offer', 'offer pending', true, [], []],
    ['impolite, offer when ready: applied and answered', false, 'offer', 'ready', false,
      ['remote offer', 'local answer'], ['answer']],
    ['impolite, offer while an answer is applied: ready', false, 'offer', 'offer pending, answer being applied', false,
      ['rollback', 'remote offer', 'local answer'], ['answer']],
    ['polite, offer while making one: applied and answered', true, 'offer', 'making an offer', false,
      ['remote offer', 'local answer'], ['answer']],
    ['polite, offer over its pending one: rolled back, applied, answered', true, 'offer', 'offer pending', false,
      ['rollback', 'remote offer', 'local answer'], ['answer']],
    ['polite, offer when ready: applied and answered', true, 'offer', 'ready', false, ['remote offer', 'local answer'], ['answer']],
    ['impolite, answer: applied', false, 'answer', 'offer pending', false, ['remote answer'], []],
    ['polite, answer: applied', true, 'answer', 'offer pending', false, ['remote answer'], []],
  ])('%s', async (_name, polite, type, readiness, ignored, log, answers) => {
    const { pc, peer, sent, reports, apply } = record(polite);
    await prepare(peer, pc, readiness);
    await apply({ description: { type, sdp: 'remote' } });
    expect(peer.ignoreOffer).toBe(ignored);
    expect(pc.log).toEqual(log);
    expect(sent.map((out) => ('description' in out ? out.description.type : 'candidate'))).toEqual(answers);
    expect(reports).toEqual([]);
    expect(peer.settingAnswer).toBe(false);
  });

  it('an answer that fails to apply still clears settingAnswer, so a later colliding offer counts', async () => {
    const { pc, peer, reports, apply } = record(false);
    await pc.setLocalDescription();
    pc.failures.setRemoteDescription = new Error('bad answer');
    await apply({ description: { type: 'answer', sdp: 'x' } });
    expect(peer.settingAnswer).toBe(false);
    expect(reports).toEqual(['RTC с abcdef01: bad answer']);
    delete pc.failures.setRemoteDescription;
    await apply({ description: { type: 'offer', sdp: 'colliding' } });
    expect(peer.ignoreOffer).toBe(true);
  });

  it('a signal with neither member does nothing', async () => {
    const { pc, sent, reports, apply } = record(true);
    await apply({ other: 1 });
    await apply(null);
    expect([pc.log, sent, reports]).toEqual([[], [], []]);
  });
});

describe('a received candidate', () => {
  it('before any description it is held, then added right after the next description', async () => {
    const { pc, peer, apply } = record(true);
    await apply({ candidate: { candidate: 'c1' } });
    expect(peer.queued).toHaveLength(1);
    expect(pc.log).toEqual([]);
    await apply({ description: { type: 'offer', sdp: 'o' } });
    expect(pc.log).toEqual(['remote offer', 'candidate c1', 'local answer']);
    expect(peer.queued).toEqual([]);
  });

  it('one that comes while the held ones are added goes straight to the connection', async () => {
    const { pc, apply } = record(true);
    await apply({ candidate: { candidate: 'c1' } });
    const held = gate();
    pc.holds.addIceCandidate = held.promise;
    const description = apply({ description: { type: 'offer', sdp: 'o' } });
    await settle();
    const late = apply({ candidate: { candidate: 'c2' } });
    held.open();
    await Promise.all([description, late]);
    expect(pc.candidates.map((c) => c.candidate).sort()).toEqual(['c1', 'c2']);
  });

  it.each<[string, boolean, boolean, string[]]>([
    ['a held one that fails: nothing is reported', true, false, []],
    ['one of an ignored offer that fails: nothing is reported', false, true, []],
    ['any other that fails: an error with the peer id', false, false, ['RTC с abcdef01: no fit']],
  ])('%s', async (_name, held, ignored, reports) => {
    const { pc, peer, reports: got, apply } = record(false);
    pc.failures.addIceCandidate = new Error('no fit');
    if (held) {
      await apply({ candidate: { candidate: 'c1' } });
      await apply({ description: { type: 'offer', sdp: 'o' } });
    } else {
      pc.remoteDescription = { type: 'offer', sdp: 'earlier' };
      peer.ignoreOffer = ignored;
      await apply({ candidate: { candidate: 'c1' } });
    }
    expect(got).toEqual(reports);
  });
});

describe('the own offer', () => {
  it('is signalled with makingOffer set only while it is made', async () => {
    const { pc, peer, sent, reports } = record(false);
    const seen: boolean[] = [];
    const running = negotiate(peer, (out) => { seen.push(peer.makingOffer); sent.push(out); }, (text) => reports.push(text));
    expect(peer.makingOffer).toBe(true);
    await running;
    expect([peer.makingOffer, seen, sent, pc.signalingState]).toEqual([
      false, [true], [{ description: { type: 'offer', sdp: 'offer 1' } }], 'have-local-offer']);
  });

  it('a failure is an "RTC: " error and clears makingOffer', async () => {
    const { pc, peer, sent, reports } = record(false);
    pc.failures.setLocalDescription = new DOMException('closed', 'InvalidStateError');
    await negotiate(peer, (out) => sent.push(out), (text) => reports.push(text));
    expect([peer.makingOffer, sent, reports]).toEqual([false, [], ['RTC: InvalidStateError: closed']]);
  });
});

describe('glare', () => {
  it('both offer at once: the impolite side ignores, the polite one rolls back and answers; both end stable', async () => {
    const polite = record(true);
    const impolite = record(false);
    const toPolite: SignalData[] = [];
    const toImpolite: SignalData[] = [];
    await Promise.all([
      negotiate(polite.peer, (out) => toImpolite.push(out), () => undefined),
      negotiate(impolite.peer, (out) => toPolite.push(out), () => undefined),
    ]);
    const deliver = async () => {
      while (toPolite.length + toImpolite.length > 0) {
        const a = toPolite.splice(0);
        const b = toImpolite.splice(0);
        await Promise.all([
          ...a.map((data) => applySignal(polite.peer, PEER, data, (out) => toImpolite.push(out), () => undefined)),
          ...b.map((data) => applySignal(impolite.peer, PEER, data, (out) => toPolite.push(out), () => undefined)),
        ]);
      }
    };
    await deliver();
    expect(impolite.pc.log).toEqual(['local offer', 'remote answer']);
    expect(polite.pc.log).toEqual(['local offer', 'rollback', 'remote offer', 'local answer']);
    expect([polite.pc.signalingState, impolite.pc.signalingState]).toEqual(['stable', 'stable']);
  });
});

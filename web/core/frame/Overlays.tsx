import { Fragment, Suspense, type ReactNode } from 'react';
import { overlays } from '../registry';
import { RegionBoundary } from './RegionBoundary';

/** One of the frame's own overlays, at its layer among the registered ones. */
export interface OwnOverlay {
  key: string;
  layer: number;
  node: ReactNode;
}

/** The registered overlays and the frame's own, by ascending layer: the last is on top. */
export function Overlays({ own = [] }: { own?: readonly OwnOverlay[] }) {
  const registered = overlays().map(({ key, layer, component: Component }) => ({
    key,
    layer,
    node: <Suspense fallback={null}><RegionBoundary><Component /></RegionBoundary></Suspense>,
  }));
  const all = [...registered, ...own].sort((a, b) => a.layer - b.layer);
  return <>{all.map(({ key, node }) => <Fragment key={key}>{node}</Fragment>)}</>;
}

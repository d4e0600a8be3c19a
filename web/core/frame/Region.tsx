import { Suspense } from 'react';
import { regionComponents, type PlaceName } from '../registry';
import { RegionBoundary } from './RegionBoundary';

/** The components the subsystems registered for one of the frame's places. */
export function Region({ name }: { name: PlaceName }) {
  return (
    <Suspense fallback={null}>
      {regionComponents(name).map((Component, index) => <RegionBoundary key={index}><Component /></RegionBoundary>)}
    </Suspense>
  );
}

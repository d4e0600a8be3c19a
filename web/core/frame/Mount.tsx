import { Suspense, type ComponentProps, type ComponentType } from 'react';
import type { MountName, Mounts } from '../mounts';
import { mountComponents } from '../registry';
import { RegionBoundary } from './RegionBoundary';

/** The components registered under a mount name, each given the same props; none: nothing. */
export function Mount<K extends MountName>({ name, props }: { name: K; props: ComponentProps<Mounts[K]> }) {
  return (
    <Suspense fallback={null}>
      {mountComponents(name).map((component, index) => {
        const Component = component as ComponentType<ComponentProps<Mounts[K]>>;
        // The inner key only helps the checker pick the element's overload.
        return <RegionBoundary key={index}><Component key={index} {...props} /></RegionBoundary>;
      })}
    </Suspense>
  );
}

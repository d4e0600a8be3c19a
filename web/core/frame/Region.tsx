import { regionComponents, type RegionName } from '../registry';

/** The components the subsystems registered for one of the frame's places. */
export function Region({ name }: { name: RegionName }) {
  return (
    <>
      {regionComponents(name).map((Component, index) => <Component key={index} />)}
    </>
  );
}

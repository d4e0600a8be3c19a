// Panels opened now and then (settings, server settings) load their code the first time they
// render, so the page's first script stays small. The frame shows nothing while one loads.
import { lazy, type ComponentType } from 'react';

export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  return lazy(async () => ({ default: await load() }));
}

// A plain store read from React components as the store's own hook, as if it
// had been made with zustand's `create`.
import { useStore, type StoreApi, type UseBoundStore } from 'zustand';

export function boundStore<T>(api: StoreApi<T>): UseBoundStore<StoreApi<T>> {
  const use = (<U>(selector?: (state: T) => U) => useStore(api, selector as (state: T) => U)) as UseBoundStore<StoreApi<T>>;
  return Object.assign(use, api);
}

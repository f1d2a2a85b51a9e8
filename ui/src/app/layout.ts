import { useEffect, useState } from 'react';

export type Layout = 'notice' | 'narrow' | 'wide';

export const MIN_HEIGHT = 475;
export const WIDE_FROM = 1000;

/** Below 475 px high only a notice; from 1000 px wide the wide layout; else narrow. */
export function selectLayout(width: number, height: number): Layout {
  if (height < MIN_HEIGHT) return 'notice';
  return width >= WIDE_FROM ? 'wide' : 'narrow';
}

/** The window's inner size, updated on every resize. */
export function useWindowSize(): { width: number; height: number } {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

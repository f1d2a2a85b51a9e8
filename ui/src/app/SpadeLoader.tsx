import { useEffect, useRef } from 'react';
import { liquidSurface, SPADE_PATH, SPADE_SIZE } from './spadeWave';

/** The busy indicator: a spade on a red tile filling and draining with a white wave. */
export function SpadeLoader({ size = 96, label }: { size?: number; label: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const spade = new Path2D(SPADE_PATH);
    const activeColor = getComputedStyle(el).getPropertyValue('--active-color').trim() || '#FF273A';
    const started = performance.now();
    let frame = 0;
    const draw = (now: number) => {
      ctx.clearRect(0, 0, SPADE_SIZE, SPADE_SIZE);
      ctx.fillStyle = activeColor;
      ctx.beginPath();
      ctx.roundRect(0, 0, SPADE_SIZE, SPADE_SIZE, 64);
      ctx.fill();
      ctx.save();
      ctx.clip(spade);
      const surface = liquidSurface(now - started);
      ctx.fillStyle = '#ffffff';
      ctx.beginPath();
      ctx.moveTo(surface[0][0], SPADE_SIZE + 40);
      for (const [x, y] of surface) ctx.lineTo(x, y);
      ctx.lineTo(surface[surface.length - 1][0], SPADE_SIZE + 40);
      ctx.closePath();
      ctx.fill();
      ctx.restore();
      ctx.strokeStyle = 'rgb(216, 42, 54)';
      ctx.lineWidth = 14;
      ctx.lineJoin = 'round';
      ctx.stroke(spade);
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <canvas
      ref={canvas}
      role="img"
      aria-label={label}
      width={SPADE_SIZE}
      height={SPADE_SIZE}
      style={{ width: size, height: size }}
    />
  );
}

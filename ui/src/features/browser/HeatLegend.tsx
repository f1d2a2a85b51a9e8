import { useTranslation } from 'react-i18next';
import { compact } from './format';
import { heatRgb, rgbCss } from './heat';
import { GridMode } from './modes';

const STOPS = 8;

/**
 * The key of the heat colours: a bar from the bottom of the scale to its top with the
 * figures at both ends and in the middle. Ends the colours are clamped at read "≤" and "≥".
 */
export function HeatLegend({ mode, scale }: { mode: GridMode; scale: readonly [number, number] }) {
  const { t } = useTranslation();
  const [lo, hi] = scale;
  const gradient = Array.from({ length: STOPS + 1 }, (_, i) => rgbCss(heatRgb(lo + ((hi - lo) * i) / STOPS, lo, hi))).join(', ');
  const percent = mode !== GridMode.EV;
  const text = (v: number) => (percent ? `${Math.round(v)}%` : compact(v));
  // EQ covers every possible value; EV's scale is the node's own lowest and highest.
  const clamped = mode === GridMode.EQR;
  return (
    <div className="heat-legend" role="img" dir="ltr" aria-label={t('browser.heatLegend', { low: text(lo), high: text(hi) })}>
      <span>{clamped ? `≤${text(lo)}` : text(lo)}</span>
      <div className="heat-legend-scale">
        <div className="heat-legend-bar" style={{ background: `linear-gradient(to right, ${gradient})` }} />
        <span>{text((lo + hi) / 2)}</span>
      </div>
      <span>{clamped ? `≥${text(hi)}` : text(hi)}</span>
    </div>
  );
}

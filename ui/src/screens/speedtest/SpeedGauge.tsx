import { memo } from "react";
import Svg, { Circle, Line, Path, Text as SvgText } from "react-native-svg";

import type { ColorRoles } from "@/theme/colors";
import { fontSize } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import {
  arcPath,
  dialLabels,
  dialRadius,
  discRadius,
  HUB_RADIUS,
  NEEDLE_WIDTH,
  needleLength,
  pointAt,
  progressPieces,
  ticks,
  valueLayout,
} from "./gaugeGeometry";
import { DIAL_START, DIAL_SWEEP, gaugeValue } from "./needle";
import type { SpeedtestPhase, SpeedtestUiProgress } from "./progress";

const NEEDLE_COLOUR = "#8B8CAE";
// Below these the unit of a gauge as small as the screen makes it is a blob; the unit's
// is the size of the dial's own labels.
const TEXT_FLOORS = { value: fontSize.F14, unit: fontSize.F10 };
const DOT_END = 135.54;
const TICKS = ticks();

export interface SpeedGaugeProps {
  size: number;
  /** The needle's shown angle. */
  needle: number;
  progress: SpeedtestUiProgress;
}

/** The dial from 0 to 100 Mbps with its coloured progress arc and the needle. */
export const SpeedGauge = memo(function SpeedGauge({ size, needle, progress }: SpeedGaugeProps) {
  const { colors } = useTheme();
  const c = size / 2;
  const r = dialRadius(size);
  const end = DIAL_START + DIAL_SWEEP;
  const resting =
    progress.phase === "idle" || progress.phase === "done" || progress.phase === "error";
  const value = gaugeValue(progress);
  const tip = pointAt(c, needleLength(size), needle);

  return (
    <Svg width={size} height={size} testID="speed-gauge">
      <Path
        d={arcPath(c, r, DIAL_START, end)}
        stroke={colors.border}
        strokeWidth={5}
        strokeLinecap="round"
        opacity={0.6}
        fill="none"
      />
      {TICKS.map(({ angle, major }) => {
        const from = pointAt(c, major ? r - 8 : r - 4, angle);
        const to = pointAt(c, r + 1, angle);
        return (
          <Line
            key={angle}
            x1={from.x}
            y1={from.y}
            x2={to.x}
            y2={to.y}
            stroke={colors.textTertiary}
            strokeWidth={major ? 2 : 0.8}
            opacity={0.7}
          />
        );
      })}
      {resting
        ? [
            [8, 0.04],
            [5, 0.2],
          ].map(([width, opacity]) => (
            <Path
              key={width}
              d={arcPath(c, r, DIAL_START, DOT_END)}
              stroke={NEEDLE_COLOUR}
              strokeWidth={width}
              strokeLinecap="round"
              opacity={opacity}
              fill="none"
            />
          ))
        : null}
      {progressPieces(needle).flatMap((piece) =>
        [
          [8, 0.06],
          [5, 0.4],
        ].map(([width, opacity]) => (
          <Path
            key={`${piece.from}-${width}`}
            d={arcPath(c, r, piece.from, piece.to)}
            stroke={piece.colour}
            strokeWidth={width}
            opacity={opacity}
            fill="none"
          />
        )),
      )}
      <Circle cx={c} cy={c} r={discRadius(size)} fill={colors.backgroundSecondary} />
      <Line
        x1={c}
        y1={c}
        x2={tip.x}
        y2={tip.y}
        stroke={NEEDLE_COLOUR}
        strokeWidth={NEEDLE_WIDTH}
        strokeLinecap="round"
        testID="speed-gauge-needle"
      />
      <Circle
        cx={c}
        cy={c}
        r={HUB_RADIUS}
        fill={NEEDLE_COLOUR}
        opacity={0.25}
        testID="speed-gauge-hub"
      />
      <Circle cx={c} cy={c} r={5} fill={NEEDLE_COLOUR} />
      <Circle cx={c} cy={c} r={2} fill={colors.backgroundSecondary} />
      {dialLabels(size).map(({ text, x, y }) => (
        <SvgText
          key={text}
          x={x}
          y={y}
          fill={colors.textTertiary}
          fontFamily="Inter-Regular"
          fontSize={fontSize.F10}
          textAnchor="middle"
          testID={`speed-gauge-label-${text}`}
        >
          {text}
        </SvgText>
      ))}
      {value !== null ? (
        <LiveValue
          size={size}
          centre={c}
          colors={colors}
          value={String(value)}
          phase={progress.phase}
        />
      ) : null}
    </Svg>
  );
});

/** The running phase's value and unit, drawn over everything in the open bottom of the dial. */
function LiveValue({
  size,
  centre,
  colors,
  value,
  phase,
}: {
  size: number;
  centre: number;
  colors: ColorRoles;
  value: string;
  phase: SpeedtestPhase;
}) {
  const layout = valueLayout(size, value, TEXT_FLOORS);
  return (
    <>
      <SvgText
        x={centre}
        y={layout.valueY}
        fill={colors.textPrimary}
        fontFamily="SpaceMono"
        fontWeight="900"
        fontSize={layout.valueSize}
        textAnchor="middle"
        testID="speed-gauge-value"
      >
        {value}
      </SvgText>
      <SvgText
        x={centre}
        y={layout.unitY}
        fill={colors.textSecondary}
        fontFamily="SpaceMono"
        fontSize={layout.unitSize}
        textAnchor="middle"
        testID="speed-gauge-unit"
      >
        {phase === "ping" ? "ms" : "Mbps"}
      </SvgText>
    </>
  );
}

import { useEffect, useState } from "react";
import { Animated, Easing } from "react-native";
import Svg, { Path, Rect } from "react-native-svg";

import { lightColors } from "@/theme/colors";

const SHAKE_DEGREES = [-8, 8, -6, 6, -3, 3, 0];
const STEP_MS = 80;

export interface LockIconProps {
  size?: number;
  color?: string;
  delay?: number;
  onComplete?: () => void;
}

/** A padlock that shakes once after `delay` and then reports completion. */
export function LockIcon({
  size = 80,
  color = lightColors.primary,
  delay = 500,
  onComplete,
}: LockIconProps) {
  const [angle] = useState(() => new Animated.Value(0));

  useEffect(() => {
    const shake = Animated.sequence([
      Animated.delay(delay),
      ...SHAKE_DEGREES.map((deg) =>
        Animated.timing(angle, {
          toValue: deg,
          duration: STEP_MS,
          easing: Easing.linear,
          useNativeDriver: false,
        }),
      ),
    ]);
    shake.start(({ finished }) => finished && onComplete?.());
    return () => shake.stop();
  }, [angle, delay, onComplete]);

  const rotate = angle.interpolate({ inputRange: [-8, 8], outputRange: ["-8deg", "8deg"] });
  return (
    <Animated.View style={{ transform: [{ rotate }] }}>
      <Svg width={size} height={size} viewBox="0 0 24 24" fill="none">
        <Rect x={4} y={10} width={16} height={11} rx={2} fill={color} />
        <Path d="M8 10V7a4 4 0 0 1 8 0v3" stroke={color} strokeWidth={2} strokeLinecap="round" />
      </Svg>
    </Animated.View>
  );
}

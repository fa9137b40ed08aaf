import { useEffect, useState, type ReactNode } from "react";
import { Animated, type StyleProp, type ViewStyle } from "react-native";

const ENTER_MS = 300;
const LEAVE_MS = 150;
const RISE = 8;

export interface FadeSlideProps {
  visible: boolean;
  /** Waited before fading in, to stagger several pieces. */
  delay?: number;
  style?: StyleProp<ViewStyle>;
  children?: ReactNode;
}

/** Fades its children in from below while visible, and out downwards before removing them. */
export function FadeSlide({ visible, delay = 0, style, children }: FadeSlideProps) {
  const [mounted, setMounted] = useState(visible);
  const [progress] = useState(() => new Animated.Value(0));
  if (visible && !mounted) setMounted(true);

  useEffect(() => {
    const run = visible
      ? Animated.timing(progress, { toValue: 1, duration: ENTER_MS, delay, useNativeDriver: false })
      : Animated.timing(progress, { toValue: 0, duration: LEAVE_MS, useNativeDriver: false });
    run.start(({ finished }) => {
      if (finished && !visible) setMounted(false);
    });
    return () => run.stop();
  }, [visible, delay, progress]);

  if (!mounted) return null;
  const translateY = progress.interpolate({ inputRange: [0, 1], outputRange: [RISE, 0] });
  return (
    <Animated.View
      pointerEvents={visible ? "auto" : "none"}
      style={[style, { opacity: progress, transform: [{ translateY }] }]}
    >
      {children}
    </Animated.View>
  );
}

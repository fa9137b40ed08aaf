import "../src/global.css";

import type { ErrorBoundaryProps } from "expo-router";

import { RootErrorScreen } from "@/boot/RootErrorScreen";
import { RootLayout } from "@/boot/RootLayout";

export function ErrorBoundary({ error }: ErrorBoundaryProps) {
  return <RootErrorScreen error={error} />;
}

export default RootLayout;

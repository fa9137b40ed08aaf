import { StackPlaceholder } from "@/screens/Placeholder";

export default function DiagnosticsScreen() {
  return <StackPlaceholder titleKey="diagnostics.title" testID="screen-diagnostics" />;
}

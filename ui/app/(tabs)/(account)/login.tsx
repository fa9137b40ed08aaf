import { StackPlaceholder } from "@/screens/Placeholder";

export default function AccountLoginScreen() {
  return <StackPlaceholder titleKey="login.signIn" testID="screen-account-login" />;
}

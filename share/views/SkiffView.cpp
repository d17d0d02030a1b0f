/*
 * Draws the share sheet and turns input into work for the manager. The set-up state selects one
 * block; once set-up is complete, that is the search bar with either the sections of rows or the
 * empty-list view. Typing, or hiding a bar that has text in it, ends in refreshResults(), which
 * detaches a coroutine that runs the manager's search or filter on its actor. The lists come back
 * through the observed view model. The stack of rows is cached in Listing and reused while the
 * lists it was built from are unchanged.
 */
#include "share/views/SkiffView.h"

#include <algorithm>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/text/CharacterSet.h"
#include "share/views/HeaderView.h"
#include "share/views/NoResultsView.h"
#include "share/views/SectionHeader.h"
#include "share/views/TargetView.h"

using namespace platform::ui;
namespace concurrency = platform::concurrency;
using boost::asio::awaitable;
using platform::foundation::NSLocalizedString;

namespace {

// One curve for both cross-fades, that of the set-up block and that of the list, a quarter of a
// second long.
const Animation fade = Animation::easeInOut(0.25);

// A plain int is enough because refresh() is detached on the main executor.
int refreshes = 0;

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle across the co_await.
awaitable<void> refresh(std::shared_ptr<SkiffManager> manager, std::string text,
                        SkiffTargetOwnership ownership) {
    // The destructor lowers the count also when search() or filter() throws, so a failed refresh
    // does not leave it above 0. An awaitable starts lazily, so the count rises when the body
    // begins to run, not when refresh() is called.
    struct InFlight {
        InFlight() { ++refreshes; }
        ~InFlight() { --refreshes; }
    } counted;
    if (SkiffView::hasSearchText(text)) {
        // The text is passed on as typed: " mac" keeps its blank here, as trimming serves just the
        // test above.
        co_await concurrency::runOn(manager->actor().executor(), manager->search(text));
    } else {
        co_await concurrency::runOn(manager->actor().executor(), manager->filter(ownership));
    }
}

awaitable<void> complete(std::shared_ptr<SkiffManager> manager) {
    // The closure has to stay alive until the co_await below is done: a coroutine lambda reads its
    // captures from the closure object, not from its own frame. Reading the context inside it also
    // puts that access on the manager's actor.
    auto finish = [manager]() -> awaitable<void> {
        // Without a context there is no request to complete, and the task ends quietly.
        if (const auto& context = manager->extensionContext()) context->completeRequest({});
        co_return;
    };
    co_await concurrency::runOn(manager->actor().executor(), finish());
}

// A failure text in the middle of the sheet.
View message(const char* key, TextAlignment alignment) {
    return VStack({.alignment = HorizontalAlignment::center}, {
        Text(LocalizedStringKey(key)).padding(Edges::horizontal, 60).multilineTextAlignment(alignment),
    });
}

// Whether two sections make the same header and rows: what their identity and title are made
// of, and the very same row objects in the same order.
bool sameListing(const SkiffTargetSet& a, const SkiffTargetSet& b) {
    // The filter has to take part: after "ada", the text "example" can list the very same rows and
    // still mark another part of the title.
    return a.ownership == b.ownership && a.owner == b.owner && a.filter == b.filter &&
           a.targetViewModels == b.targetViewModels;
}

// A section as the list identifies it (by the set's own equality and hash, which read only its
// ownership and owner), without the rows that a copy would carry along.
SkiffTargetSet identityOf(const SkiffTargetSet& set) {
    SkiffTargetSet identity;
    identity.owner = set.owner;
    identity.ownership = set.ownership;
    return identity;
}

}  // namespace

struct SkiffView::Listing {
    std::vector<std::shared_ptr<SkiffTargetViewModel>> recent;
    std::vector<SkiffTargetSet> sections;
    std::optional<View> stack;

    bool matches(const std::vector<std::shared_ptr<SkiffTargetViewModel>>& otherRecent,
                 const std::vector<SkiffTargetSet>& otherSections) const {
        // The test of stack comes first because a new Listing has empty vectors, which would match
        // empty lists while there is nothing to return. With both end iterators given, std::equal
        // also finds a difference in length.
        return stack && recent == otherRecent &&
               std::equal(sections.begin(), sections.end(), otherSections.begin(),
                          otherSections.end(), sameListing);
    }
};

// Reads the view model through the pointer, so the manager must not be null. The cache is made
// here: copies of this view share it, and a newly constructed view starts with an empty one.
SkiffView::SkiffView(std::shared_ptr<SkiffManager> m)
    : manager(m), viewModel(m->viewModel), listing(std::make_shared<Listing>()) {}

// Static so that refresh() can judge the text it was given, which may differ from what the field
// holds by then.
bool SkiffView::hasSearchText(const std::string& text) {
    return !platform::foundation::trimmingCharacters(
                text, platform::foundation::CharacterSet::whitespaces())
                .empty();
}

bool SkiffView::hasSearchText() const { return hasSearchText(searchText.get()); }

View SkiffView::body() const {
    return VStack({.alignment = HorizontalAlignment::leading}, contentViews())
        .padding(Edges::bottom, 10)
        .onChange(searchVisible.get(),
                  std::function<void(const bool&)>([this](const bool& visible) {
                      searchVisibilityChanged(visible);
                  }));
}

// The same children as in body(), but without the bottom padding and without the handler that
// clears the text when the bar is hidden.
View SkiffView::content() const { return Group(contentViews()); }

std::vector<View> SkiffView::contentViews() const {
    const auto& state = viewModel->setupState.get();
    using Case = SkiffSetupState::Case;
    View block;
    switch (state.stateCase()) {
        case Case::targetLoadingFailed:
            block = message(targetLoadingFailedText, TextAlignment::center);
            break;
        case Case::fileLoadingFailed:
            block = message(fileLoadingFailedText, TextAlignment::leading);
            break;
        case Case::inprogress: block = loadingView(); break;
        case Case::complete:
            // Set-up can complete without any file, as with a request that has no attachments.
            // There is nothing to send then, so the failure text replaces the list.
            block = viewModel->files->empty()
                        ? message(fileLoadingFailedText, TextAlignment::leading)
                        : VStack({.alignment = HorizontalAlignment::leading}, targetListViews())
                              .clipped();
            break;
    }
    // A change of state cross-fades from one block to the next.
    const int blockId =
        static_cast<int>(state.stateCase()) * 2 + (viewModel->files->empty() ? 1 : 0);
    // Doubling the case in blockId leaves the lowest bit for the missing files: a case with the
    // value n gives 2n with files and 2n + 1 without, so no two combinations share an id and a
    // switch between them fades.
    return {
        View(HeaderView{
                 .viewModel = viewModel,
                 .searchVisible = searchVisible.binding(),
                 .onDone = [manager = manager] {
                     // The closure holds the manager and not the view, so completing the request
                     // does not depend on this copy of the view.
                     concurrency::detach(concurrency::mainExecutor(), complete(manager));
                 },
                 .iconSize = 32,
                 .controlSize = 28,
                 .iconSpacing = 2,
                 .controlSpacing = 10,
             })
            .frame({.maxWidth = infinity})
            .frame(std::nullopt, 40)
            .padding(Edges::top | Edges::leading | Edges::trailing, 10),
        block.id(blockId).transition(AnyTransition::opacity).animation(fade, blockId),
        Spacer(),
    };
}

View SkiffView::loadingView() const {
    return VStack({.alignment = HorizontalAlignment::center}, {
                      Text(LocalizedStringKey("Loading..."))
                          .font(Font::headline)
                          .padding(Edges::horizontal, 60)
                          .padding(Edges::vertical, 80),
                      ProgressView().progressViewStyle(ProgressViewStyle::circular),
                  })
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

View SkiffView::targetList() const { return Group(targetListViews()); }

std::vector<View> SkiffView::targetListViews() const {
    // Recent targets count too: a search that matches nothing but a recent device must keep the
    // list and not show the empty view.
    const bool nothingListed =
        viewModel->searchResults->empty() && viewModel->recentTargets->empty();
    View list = nothingListed
                    ? View(NoResultsView{
                               .viewModel = viewModel.get(),
                               .ownership = ownershipFilter.get(),
                               .haveSearchText = hasSearchText(),
                           })
                          .padding(Edges::top | Edges::leading | Edges::trailing, 10)
                    : ScrollView(Axes::vertical, false, targetSections())
                          .lineSpacing(8)
                          .scrollContentBackground(Visibility::hidden)
                          .padding(Edges::top | Edges::leading | Edges::trailing, 10);
    std::vector<View> views;
    if (searchVisible.get()) {
        // The bar and the list have ids of their own, so inserting or removing the bar leaves the
        // list's identity as it was.
        views.push_back(searchBar()
                            .transition(AnyTransition::move(Edge::top).combined(AnyTransition::opacity))
                            .id(std::string("searchBar")));
    }
    // The id changes just when the list gives way to the empty view or returns, and so does the
    // animated value; one set of rows replacing another does not fade.
    views.push_back(
        list.id(nothingListed).transition(AnyTransition::opacity).animation(fade, nothingListed));
    return views;
}

View SkiffView::searchBar() const {
    // The clear button writes through the same binding as the field. The change handler on the
    // field then starts the refresh, so the button needs no call of its own.
    auto text = searchText.binding();
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4}, {
                      TextField(LocalizedStringKey("sk_search"), text)
                          .textFieldStyle(TextFieldStyle::roundedBorder)
                          .onChange(searchText.get(),
                                    std::function<void(const std::string&)>(
                                        [this](const std::string& value) { searchTextChanged(value); })),
                      If(hasSearchText(), [text] {
                          return Button([text] { text.set(std::string()); },
                                        Image::systemName("xmark.circle.fill"))
                              .buttonStyle(ButtonStyle::borderless);
                      }),
                  })
        .frame({.maxWidth = infinity})
        .padding(Edges::top | Edges::leading | Edges::trailing, 10)
        .frame(std::nullopt, 20);
}

View SkiffView::targetSections() const {
    const auto& recent = viewModel->recentTargets.get();
    const auto& sections = viewModel->searchResults.get();
    // The same rows make the same stack: rows and senders are the same objects, and what a row
    // shows is its own body's to read.
    if (listing->matches(recent, sections)) return *listing->stack;
    // One stack of headers and rows; each row is identified by its view model's identity, each
    // section header by its section's.
    std::vector<View> children;
    // An address identifies a row while that row is alive. The listing holds the previous rows
    // until the new ones are stored, so a new row cannot take over the address of one it replaces.
    auto rowId = [](const std::shared_ptr<SkiffTargetViewModel>& row) {
        return reinterpret_cast<std::uintptr_t>(row.get());
    };
    if (!recent.empty()) {
        children.push_back(
            View(SimpleSectionHeader{.title = NSLocalizedString("skiffRecentlyUsedHeader")})
                .id(std::string("recent")));
        for (const auto& row : recent) children.push_back(targetRow(row).id(rowId(row)));
    }
    for (const auto& set : sections) {
        children.push_back(View(SectionHeader{.title = set.headerText()}).id(identityOf(set)));
        for (const auto& row : set.targetViewModels) {
            children.push_back(targetRow(row).id(rowId(row)));
        }
    }
    // The inputs are stored together with the stack, because matches() compares them with the next
    // lists; a stack kept with older inputs would be returned for the wrong rows.
    listing->recent = recent;
    listing->sections = sections;
    listing->stack = VStack({.alignment = HorizontalAlignment::center, .spacing = 8}, std::move(children));
    return *listing->stack;
}

View SkiffView::targetRow(const std::shared_ptr<SkiffTargetViewModel>& row) const {
    // The sender comes from the manager and is not made here: the send status lives in it, so a
    // row built again after a search still shows the send under way.
    return View(TargetView{
        .viewModel = row,
        .sender = manager->sender(row->target),
        .separatorInset = 20,
    });
}

void SkiffView::searchTextChanged(const std::string&) const { refreshResults(); }

// The task gets copies of the text and the ownership as they are now, so further typing does not
// alter a refresh already started.
void SkiffView::refreshResults() const {
    concurrency::detach(concurrency::mainExecutor(),
                        refresh(manager, searchText.get(), ownershipFilter.get()));
}

void SkiffView::searchVisibilityChanged(bool visible) const {
    // Showing the bar starts no search, and hiding an empty one has nothing to undo. The raw text
    // is tested, so a field with three blanks is cleared as well.
    if (visible || searchText->empty()) return;
    // Must come before the refresh, which reads this state and would otherwise search for the old
    // text again.
    searchText = std::string();
    refreshResults();
}

int SkiffView::refreshesInFlight() { return refreshes; }

void SkiffView::done() const {
    concurrency::detach(concurrency::mainExecutor(), complete(manager));
}
